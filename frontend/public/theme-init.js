// Sets the root element's theme class before the first paint, from the
// saved choice ("light", "dark" or "system"; the system theme by default).
(function () {
  var choice = null;
  try { choice = localStorage.getItem('vt-theme'); } catch (e) { /* storage unavailable */ }
  var dark;
  if (choice === 'light') dark = false;
  else if (choice === 'dark') dark = true;
  else dark = !(window.matchMedia && window.matchMedia('(prefers-color-scheme: light)').matches);
  var root = document.documentElement;
  root.classList.toggle('dark', dark);
  root.classList.toggle('light', !dark);
})();
