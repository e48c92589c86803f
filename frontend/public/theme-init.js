// Puts the last theme's class on the root element before the first paint:
// local storage "vt-theme" ("dark", "light" or "system"; dark when absent or
// unreadable), "system" resolved through the operating system's scheme.
(function () {
  var choice = 'dark';
  try {
    var stored = window.localStorage.getItem('vt-theme');
    if (stored === 'light' || stored === 'dark' || stored === 'system') choice = stored;
  } catch (e) { /* storage unavailable: dark */ }
  var light = choice === 'light';
  if (choice === 'system') {
    try { light = !!(window.matchMedia && window.matchMedia('(prefers-color-scheme: light)').matches); } catch (e) { light = false; }
  }
  var root = document.documentElement;
  root.classList.remove(light ? 'dark' : 'light');
  root.classList.add(light ? 'light' : 'dark');
})();
