// The English manual: its labels and its chapters. Texts may carry inline
// markup (`code`, **bold**, [label](address)); titles, descriptions and
// alternative texts are plain.
import { COMMUNITY_URL, SUPPORT_EMAIL } from '../../../platform/buildSettings'
import type { Manual } from './types'

export const MANUAL_EN: Manual = {
  lang: 'en',
  labels: {
    title: "Manual",
    intro: "Everything you need to use ventora Studio, chapter by chapter.",
    pdf: "Download the PDF",
    quickTitle: "Frequent questions",
    onThisPage: "On this page",
    previous: "Previous",
    next: "Next",
    backToIndex: "Index",
    help: "Need help?",
    documentTitle: "ventora Studio · Manual",
    description: "The user manual of ventora Studio.",
    chapterWord: "Chapter",
    coverage: "This manual covers version 1.0 of the program.",
    quick: [
      { chapter: "installazione", section: "windows", label: "Can I use the program on Windows?" },
      { chapter: "installazione", section: "appimage", label: "How do I start the program on Linux?" },
      { chapter: "iscritti", section: "vendere", label: "How do I sell a subscription?" },
      { chapter: "ingressi", section: "tablet", label: "How do I connect the entrance tablet?" },
      { chapter: "backup", section: "nuovo-computer", label: "How do I move to a new computer?" },
      { chapter: "problemi", label: "Something does not work" },
    ],
    helpBody: `Write to [${SUPPORT_EMAIL}](mailto:${SUPPORT_EMAIL}) with the version shown in the top bar, your operating system and the exact message.`,
  },
  chapters: [
    {
      id: "installazione", slug: "installation", title: "Installation",
      description: "What the computer needs, how this build is set up and started, where the data lives, how to remove it.",
      intro: "This edition of ventora Studio is built from its sources on Debian 12 Linux by one script, which also starts it. It works offline: the texts, the manual and its screenshots are inside the program.",
      sections: [
        { id: "requisiti", title: "Requirements", blocks: [
          {"list": [
            "A 64-bit computer with **Debian 12** and a graphical desktop (the window is drawn by WebKitGTK 4.1).",
            "**Node.js 20** or newer, for the build of the interface.",
            "An administrator account, or `sudo`: the setup script installs the missing Debian packages with `apt-get`.",
            "A network connection for the first setup (packages and npm modules). After that the program works offline; only updates, outside links and the optional AI server use the network.",
          ]},
        ] },
        { id: "scaricare", title: "Getting the program", blocks: [
          {"p": "Get the source folder of the program (the maker's [download page](/studio/#download) links to it) and open a terminal in it. Everything below is run from that folder."},
        ] },
        { id: "windows", title: "Windows", blocks: [
          {"p": "This build makes no Windows installer: it is set up and run on Debian 12 as described in [Linux: starting the program](#appimage)."},
          {"tip": "When the variable `APPDATA` is set, the program keeps its data in the `ventora-studio` folder under it, as a Windows edition does: see [Where the data lives](#dati)."},
        ] },
        { id: "appimage", title: "Linux: starting the program", blocks: [
          {"p": "One command sets up and starts the program on a fresh Debian 12 machine. It installs the missing Debian packages and npm modules, builds everything into the `build/` folder and opens the window:"},
          {"steps": [
            "Open a terminal in the program's folder.",
            "Run `bash scripts/start.sh`.",
            "Wait for the build: the first time it takes several minutes; later starts reuse what is already built.",
            "The **ventora Studio** window opens on the import page.",
          ]},
          {"list": [
            "`bash scripts/start.sh --no-run` sets up and builds without starting.",
            "Without a display, start it under a virtual one: `xvfb-run bash scripts/start.sh`.",
            "`bash scripts/test.sh` sets up and runs every test suite of the program.",
          ]},
        ] },
        { id: "deb", title: "Linux: the Debian packages", blocks: [
          {"p": "This build makes no `.deb` package of its own. The setup script installs what the build and the program need from Debian (the compiler, CMake, WebKitGTK, SQLite, OpenSSL, GStreamer and the others) with `apt-get`, through `sudo` when it is not run as root."},
          {"warn": "Without Node.js 20 or newer the interface cannot be built and the script stops."},
        ] },
        { id: "dati", title: "Where the data lives", blocks: [
          {"p": "The studio's database is the file `studio.db` in the data folder `ventora-studio`:"},
          {"table": {"head": ["When", "Data folder"], "rows": [
            ["`APPDATA` is set", "`ventora-studio` under the folder `APPDATA` names (an empty value means the working folder)"],
            ["`APPDATA` is unset and `XDG_DATA_HOME` is set", "`$XDG_DATA_HOME/ventora-studio`"],
            ["neither is set", "`~/.local/share/ventora-studio`"],
          ]}},
          {"p": "The window's own storage (local storage, the athletes' caches) lives in `it.ventora.studio.desktop.client/EBWebView` in the same data folder of the system. The program writes no log file: its few notices go to the terminal. Before removing anything, read [Uninstalling](#disinstallare)."},
          {"tip": "Copy the data regularly: the chapter [Backup](/en/studio/manual/backup-and-new-computer/#fare) explains how."},
        ] },
        { id: "disinstallare", title: "Uninstalling", blocks: [
          {"p": "To remove the program, delete its folder (with `build/` inside). The data folder stays where it is: delete `ventora-studio` in the data folder by hand to remove everything."},
          {"warn": "Deleting the data folder erases members, subscriptions, the agenda and the athletes' data for good. Take a backup first."},
        ] },
      ],
    },
    {
      id: "primi-passi", slug: "getting-started", title: "Getting started",
      description: "The first import, the window's layout, the settings to check first, the order in which to set up the studio.",
      intro: "On the first start the program has no data and opens the import page. The studio's pages work from the start; athletes appear when their data is imported.",
      sections: [
        { id: "primo-import", title: "The first import", blocks: [
          {"p": "The import page shows a drop area: \"Drag a .vtbackup file here\", \"or\", \"click to select it\". Below it: \"Everything stays on your device · no upload\"."},
          {"steps": [
            "Drag an athlete's backup (`.vtbackup`) from the phone app onto the window: anywhere in the window, \"Drop to import\" appears.",
            "Or click the area and choose the file.",
            "When the file cannot be read the page says \"Could not read the selected file.\"",
          ]},
          {"tip": "The studio desk needs no import: open **Gym** › **Members** and create the first member."},
        ] },
        { id: "finestra", title: "The window", blocks: [
          {"p": "On the left is the navigation, in groups: **General** (Athletes, Riviv Idirud, Import), **Gym** (Overview, Schedule, Check-in, Courses, Members, Plans, Reports, Rooms and instructors) and **Info** (Disclaimer, Privacy, The math). At its foot are **Manual** and **Settings**. The top bar shows the version and the language menu."},
          {"img": {"src": "/screenshots/studio-overview.png", "alt": "The ventora Studio window with the studio's overview", "caption": "The studio's overview: figures of the day, today's agenda and the deadlines to follow"}},
          {"p": "The language chosen in the top bar applies at once to the whole window and is remembered on this computer. In Italian the manual is Italian; in every other language it is English."},
          ...(COMMUNITY_URL ? [{"p": "At the foot of the navigation, **Community** opens the community forum in the system's browser."}] : []),
        ] },
        { id: "impostazioni", title: "Settings to check first", blocks: [
          {"p": "Open **Settings** at the foot of the navigation:"},
          {"list": [
            "**Appearance** › **Theme**: **Dark**, **Light** or **Match system**. \"The colours of the whole window. The choice is kept on this computer and applies at once.\"",
            "**Regional formats**: **Currency symbol**, **Symbol position**, **Decimal separator**, **Thousands separator**, **Date format**, **Clock** and **First day of the week**, with a **Preview**. Press **Save formats**; the page confirms \"Formats saved.\"",
            "**Updates**: the installed version and **Check for updates** (chapter [Updates](/en/studio/manual/updates/)).",
          ]},
          {"warn": "The currency is only a symbol: nothing is converted. Change it before you start selling, so receipts and reports agree."},
        ] },
        { id: "ordine", title: "The order in which to set up the studio", blocks: [
          {"p": "Each step uses what the one before it made:"},
          {"steps": [
            "**Rooms and instructors**: the rooms with their capacity, the instructors with a phone number.",
            "**Courses**: each course with its room, instructor, places and length, then its weekly times.",
            "**Plans**: the subscriptions on sale (**By time** or **Entry pass**, **Price**, **Duration** or **Entries**) and the **Default joining fee**.",
            "**Members**: the people, with their medical certificate and a first subscription.",
          ]},
        ] },
      ],
    },
    {
      id: "aggiornamenti", slug: "updates", title: "Updates",
      description: "How the program looks for new versions and installs them.",
      intro: "The program looks for a new version by itself a few seconds after it starts, and you can ask at any time in the settings.",
      sections: [
        { id: "aggiornamenti", title: "Updating the program", blocks: [
          {"p": "When a new version exists, a bar at the top of the window says, for example, \"ventora Studio 1.1.0 is available.\" with **Update now**, **What's new** (the release notes on the [web site](/en/studio/changelog/)) and **Close**."},
          {"steps": [
            "Press **Update now**.",
            "The bar shows \"Downloading and installing version 1.1.0: the program will restart when it is done.\"",
            "The program restarts on the new version; your data is not touched.",
          ]},
          {"p": "In **Settings** › **Updates** the page shows \"Installed version: …\" and the button **Check for updates** (\"Checking…\" while it runs). With nothing new it answers \"You already have the latest version.\""},
          {"table": {"head": ["Message", "What to do"], "rows": [
            ["I can't check for updates. Check your connection and try again.", "The update server could not be reached: check the network and press **Check for updates** again."],
            ["The update did not complete: try again.", "The update stopped before the end. Press **Update now** again."],
          ]}},
        ] },
      ],
    },
    {
      id: "iscritti", slug: "members-and-subscriptions", title: "Members and subscriptions",
      description: "Members, medical certificates, plans, selling, renewing, suspending, cancelling, entry passes, archiving.",
      intro: "The desk's daily work: the people who come to the studio, what they bought and until when, and their medical certificate. Everything is under **Gym** › **Members** and **Gym** › **Plans**.",
      sections: [
        { id: "concetti", title: "Concepts", blocks: [
          {"list": [
            "A **member** is a person of the studio, with personal data, an address, notes and a medical certificate.",
            "A **plan** is what the studio sells: a subscription **By time** (so many days or months) or an **Entry pass** (so many entries within a validity).",
            "A **subscription** is a plan sold to a member, with its start, its end, its price and, on the first sale, the joining fee.",
          ]},
          {"table": {"head": ["Status", "Meaning"], "rows": [
            ["Active", "Valid today"],
            ["Upcoming", "Starts on a later date"],
            ["Suspended", "Paused: the days of the suspension are added to its end"],
            ["Expired", "Its end has passed"],
            ["Used up", "An entry pass with no entries left"],
            ["Cancelled", "Cancelled before its end, possibly with a refund"],
          ]}},
        ] },
        { id: "piani", title: "Plans and prices", blocks: [
          {"steps": [
            "Open **Plans** and press **New plan**.",
            "Fill **Name** and **Price**; choose **By time** with its **Duration** in days or months, or **Entry pass** with its **Entries** and **Valid for**.",
            "Leave **On sale** ticked and press **Save**: the page says \"Saved.\"",
          ]},
          {"p": "On the same page, **Default joining fee** is the fee proposed on a member's first sale. With no plan yet the page says \"No plan yet: create the first one.\""},
          {"tip": "A plan you no longer sell: untick **On sale**. Subscriptions already sold keep it; a new sale refuses it with \"This plan is no longer on sale.\""},
        ] },
        { id: "nuovo-iscritto", title: "A new member", blocks: [
          {"steps": [
            "In **Members** press **New member**.",
            "Fill at least **First name** and **Last name**; the others (**Birth date**, **Tax code**, **Sex**, **E-mail**, **Phone**, the address and **Notes**) are optional.",
            "Press **Save**: the member's page opens in place of the form.",
          ]},
          {"warn": "A tax code can belong to one member only: a second one is refused with \"This tax code is already registered.\""},
        ] },
        { id: "elenco", title: "The members list", blocks: [
          {"p": "The list shows **Name**, **Subscription**, **Ends**, **Certificate** and **Phone** for each member. The search field (\"Search by name, tax code, e-mail or phone\") narrows it as you type; the filters **All**, **Active**, **Suspended**, **Expired** and **No subscription** pick by status, and **Show archived** adds the archived members."},
          {"img": {"src": "/screenshots/studio-members.png", "alt": "The members list with its search, filters and statuses", "caption": "The members list: status of the subscription, its end and the certificate at a glance"}},
          {"p": "A missing certificate reads **Missing**, one past its date **Expired**. With nobody to show: \"No member to show.\""},
        ] },
        { id: "scheda", title: "The member's page", blocks: [
          {"p": "A click on a name opens the page: **Current plan** with its end, **Medical certificate**, the **Personal data** and **Address**, the **Subscription history** and the latest passes at the entrance. At the top are **Sell a plan**, **Edit** and **Archive**."},
          {"img": {"src": "/screenshots/studio-member.png", "alt": "A member's page with the current plan, the certificate and the history", "caption": "A member's page"}},
          {"p": "**Linked athlete** shows the athlete whose training data belongs to this member, with **Unlink**; without one: \"No athlete linked: link one from the athlete's page.\""},
        ] },
        { id: "certificato", title: "The medical certificate", blocks: [
          {"steps": [
            "On the member's page press **Record certificate**.",
            "Choose **Non-competitive** or **Competitive** and the date it expires on.",
            "Confirm: the page says \"Certificate recorded.\" and shows \"valid until\" with the date.",
          ]},
          {"p": "Certificates that expire within 30 days, or are missing, appear on the overview under **To do**, with \"Certificate expires on …\" or \"Certificate missing or expired …\"."},
        ] },
        { id: "vendere", title: "Selling a subscription", blocks: [
          {"steps": [
            "On the member's page press **Sell a plan**.",
            "Choose the **Plan** and the **Start date**; the dialog shows the **Price** and the end that follows.",
            "On the member's first sale the **Joining fee** is proposed from the plans page; change it if needed.",
            "Press **Confirm**: the subscription appears in the history and the page says \"Subscription updated.\"",
          ]},
          {"warn": "Two subscriptions of the same member cannot cover the same days: the sale is refused with \"It overlaps with another subscription.\" Renew instead, or pick a start after the current end."},
        ] },
        { id: "rinnovare", title: "Renewing", blocks: [
          {"p": "On a subscription card press **Renew**, choose the plan and when the renewal starts: **From the end of this subscription** (no day is lost) or **From today**. **New end** shows the result; press **Confirm**."},
          {"table": {"head": ["Message", "Why"], "rows": [
            ["This subscription has already been renewed.", "It already has a renewal: renew the newest one."],
            ["There is an open suspension: close it before renewing.", "Press **Resume** first."],
          ]}},
        ] },
        { id: "sospendere", title: "Suspending", blocks: [
          {"steps": [
            "On the subscription card press **Suspend**.",
            "Set **Suspended from**, optionally the **Last day of the suspension** and a **Reason**.",
            "Press **Confirm**: the card reads **Suspended**.",
          ]},
          {"p": "A suspension left without a last day stays **open**: press **Resume** when the member comes back. The days of the suspension move the subscription's end; **Planned end** keeps the end it had before."},
          {"warn": "Two suspensions may not cover the same days (\"It overlaps with another suspension.\"); **Resume** with nothing open answers \"There is no open suspension.\""},
        ] },
        { id: "disdire", title: "Cancelling", blocks: [
          {"p": "**Cancel subscription** ends it before its time. Enter the **Refund**, if any, and confirm: the card reads **Cancelled** with \"Cancelled on\" and the refund. Refunds appear in the reports under **Refunds**."},
          {"warn": "A subscription that has a renewal cannot be cancelled: \"This subscription has a renewal: cancel the renewal first.\""},
        ] },
        { id: "carnet", title: "Entry passes", blocks: [
          {"p": "An entry pass counts entries instead of days. Each check-in at the entrance takes one; the card shows **Entries left** as \"7 of 10\". With no entries left it is **Used up**; when its validity runs out it is **Expired**, whatever is left."},
          {"tip": "The members list shows at a glance who holds a pass: look at **Subscription** and **Ends**; sell a new pass when the old one is used up."},
        ] },
        { id: "archiviare", title: "Archiving", blocks: [
          {"p": "A member who has left can be archived with **Archive**: the member disappears from the list (tick **Show archived** to see them, marked **Archived**) and keeps the whole history. **Restore** brings them back."},
          {"warn": "An archived member can be neither sold a plan nor booked: \"The member is archived.\""},
        ] },
      ],
    },
    {
      id: "agenda", slug: "schedule-and-classes", title: "Schedule and classes",
      description: "Rooms and instructors, courses, weekly times, the agenda, events, bookings, copying, clashes, past lessons.",
      intro: "The agenda holds the studio's lessons, appointments, events and reminders, and shows the subscriptions and certificates that expire. Lessons come from courses, with a room, an instructor and a number of places.",
      sections: [
        { id: "sale-istruttori", title: "Rooms and instructors", blocks: [
          {"steps": [
            "Open **Rooms and instructors**.",
            "Under **Rooms** press **New room**: a **Name**, the **Capacity** (empty means **Unlimited**) and a **Colour**; **Save**.",
            "Under **Instructors** press **New instructor**: a **Name**, a **Phone** and a **Colour**; **Save**.",
          ]},
          {"p": "**Archive** takes a room or an instructor out of use and keeps the past lessons; **Show archived** and **Restore** bring them back."},
        ] },
        { id: "corsi", title: "Courses", blocks: [
          {"p": "In **Courses** press **New course** and fill **Name**, **Places**, **Duration (min)**, **Room**, **Instructor**, **Colour** and **Description**, then **Save** (\"Course saved.\"). These are the defaults of every lesson of the course."},
          {"p": "With no course yet the page says \"No courses yet: create one to put lessons in the agenda.\""},
          {"warn": "A course with more places than its room holds is flagged: \"The places exceed the room's capacity (…).\" **Save anyway** keeps it."},
        ] },
        { id: "orario", title: "Weekly times", blocks: [
          {"steps": [
            "On the course's card press **Add a time** (\"No times in the agenda.\" until there is one).",
            "The event window opens with the course's title, time and length: choose **Starts on**, the **Time** and, under **Repeat** **Weekly**, the **Weekdays**.",
            "Under **Ends** choose **Never**, **On** a date or **After** a number of **times**; press **Save**.",
          ]},
          {"p": "The card then lists each time with its room, for example \"18:00 · Sala A\"."},
        ] },
        { id: "agenda-viste", title: "The agenda's views", blocks: [
          {"p": "**Schedule** shows **Day**, **Week** or **Month**; **Today**, **Previous** and **Next** move through time, **Pick from calendar** jumps to a date. The filters **All rooms** and **All instructors** narrow the view to one room or one instructor."},
          {"img": {"src": "/screenshots/studio-schedule.png", "alt": "The week view of the agenda with the lessons of the courses", "caption": "The week in the agenda: each lesson with its booked places"}},
          {"p": "A lesson shows its booked places against its capacity (\"3/12\") and \"+… waiting\" when members wait for a place. A day with too many items in the month view shows \"+… more\"."},
        ] },
        { id: "eventi", title: "Events, appointments and reminders", blocks: [
          {"p": "**New event** opens the event window. Its **Type** is one of:"},
          {"table": {"head": ["Type", "Used for"], "rows": [
            ["Event", "Anything on the calendar"],
            ["Appointment", "A meeting with a member (**Member**, \"Search a member\"): **Personal training**, **Trial lesson**, **Consultation**"],
            ["Gym event", "Something for the whole studio, such as an open day"],
            ["Reminder", "A task to tick done"],
          ]}},
          {"p": "Each has a **Title**, **Starts on**, a **Time** and **Duration (min)** or **All day** with its **Days**, a **Repeat** rule and **Notes**. Editing a repeating item asks \"This event repeats\": **This one only**, **This and the following** or **All**."},
        ] },
        { id: "prenotare", title: "Booking a lesson", blocks: [
          {"steps": [
            "Click a lesson in the agenda: its panel opens with **Booked**, the **Waiting list** and the places.",
            "In \"Add a member…\" type a name and click the member.",
            "The panel confirms \"Booking added.\"; with the lesson full: \"Lesson full: added to the waiting list.\"",
          ]},
          {"warn": "A member with no valid subscription on the lesson day, or whose medical certificate is expired or missing, gets a **Warning** first: \"no valid subscription on the lesson day\" or \"medical certificate expired or missing\". **Book anyway** books them, marked **Forced**."},
          {"p": "**Cancel** removes a booking (\"Booking cancelled.\"): the first member waiting takes the place and appears on the overview under **To notify: moved up from the waiting list**, until marked **Notified**."},
        ] },
        { id: "copia", title: "Copying the members of another lesson", blocks: [
          {"p": "In a lesson's panel **Copy members** offers the lessons of the same course with members, in the last 8 weeks and the next 2. Choose one: the result reads \"Copied: … booked, … waiting.\""},
          {"list": [
            "\"Skipped for warnings:\" lists those with a subscription or certificate problem; **Copy all anyway** books them too.",
            "\"Already booked: …\" and \"Archived: …\" are left out.",
          ]},
        ] },
        { id: "conflitti", title: "Clashes", blocks: [
          {"p": "Saving a lesson whose room or instructor is already taken shows \"Room already taken: …\" or \"Instructor already busy: …\", with **Save anyway**. **Clashes** lists the items that overlap, by **Room**, **Instructor** or **Member**; in the agenda they carry a dot: \"Overlaps another item\"."},
          {"warn": "Changing a series with bookings says how many will be lost: \"… bookings will be cancelled.\""},
        ] },
        { id: "storico", title: "Past lessons", blocks: [
          {"p": "A lesson that is over reads **Past lesson**: mark each booked member **Present** or **No-show**; with attendance from check-ins, a member who came in shows \"Came in at …\"."},
          {"p": "On a member's page, **Lessons** lists the **Upcoming** and **Past** bookings (\"No lessons booked.\" when there is none)."},
          {"warn": "Bookings are for lessons still to come (\"The lesson is already over.\"), and a series with past lessons with bookings cannot be deleted whole: \"The series has past lessons with bookings: delete it from a date onwards.\""},
        ] },
      ],
    },
    {
      id: "ingressi", slug: "check-in-and-tablet", title: "Check-in and tablet",
      description: "Desk check-in, QR and PIN, check-in settings, the entrance tablet and its certificate, devices, attendance.",
      intro: "Every pass at the entrance is recorded: at the desk on **Gym** › **Check-in**, or by the members themselves on a tablet at the entrance, with their QR or PIN.",
      sections: [
        { id: "reception", title: "At the desk", blocks: [
          {"steps": [
            "Open **Check-in**.",
            "In the field \"Member name, PIN or QR, then Enter\" type a name, a PIN, or read the member's QR with a scanner; press Enter.",
            "The pass appears in **Today's passes** as **Check-in**, with its source (**Front desk**, **QR** or **PIN**), and the member moves to **Inside now**.",
          ]},
          {"p": "When a member leaves, press **Check out** beside the name. **Undo** removes a pass recorded by mistake (\"Undo this pass?\")."},
          {"warn": "The pass is recorded even when something is wrong, with a warning to handle at the desk: **Subscription not valid** or **Certificate expired or missing**."},
          {"list": [
            "\"No member found.\": nobody matches what was typed.",
            "\"Already recorded less than a minute ago.\": the same pass twice; the first counts.",
            "\"Entered less than a minute ago: the exit can be recorded after one minute.\"",
          ]},
        ] },
        { id: "qr-pin", title: "QR and PIN", blocks: [
          {"p": "Each member has a personal QR and may have a 6-digit PIN, shown on the member's page under **QR and PIN**:"},
          {"list": [
            "**Print card**, **Save image**, **WhatsApp** and **Email** hand the card to the member, with the message \"Hi …, this is your code to enter the gym: show it to the tablet at the entrance.\"",
            "**Change PIN** sets another PIN (\"PIN saved.\"); a PIN in use by someone else is refused with \"PIN already used by another member.\"",
            "**Regenerate QR** makes a new code: \"The old QR stops working: the member will need the new one.\"",
            "**Latest passes** lists the member's last check-ins.",
          ]},
        ] },
        { id: "impostazioni-ingressi", title: "Check-in settings", blocks: [
          {"p": "In **Settings** › **Check-ins**:"},
          {"table": {"head": ["Setting", "What it does"], "rows": [
            ["Accept the PIN", "Members can get in by typing their 6-digit PIN."],
            ["Class attendance from check-ins", "Whoever checks in during a class window is marked present, with no manual entry."],
            ["Tablet at the entrance", "A tablet at the gym records check-ins with QR and PIN over the local network, while the app is open."],
            ["Server port", "From 1024 to 65535. Change it if another program already uses this one."],
          ]}},
          {"warn": "Changing the port restarts the server: \"The tablets' address changes: every tablet must be connected again from \"Connect a device\", and passages still queued on a tablet will not arrive.\""},
        ] },
        { id: "tablet", title: "Connecting the tablet", blocks: [
          {"steps": [
            "Turn on **Tablet at the entrance**: **Local network addresses** lists the computer's addresses.",
            "Press **Connect a device**: a QR and an address appear, with \"The code expires in …\".",
            "Scan the QR with the tablet's camera, or open the address in its browser. If the tablet does not have the Studio certificate yet, accept the browser warning; then give the device a name.",
            "The computer confirms \"New device connected: …\".",
          ]},
          {"tip": "Reserve this PC's IP address in the router (static DHCP): if the IP or the port changes, the tablets must be connected again. When the tablet can't connect, try the other addresses listed under \"Tablet can't connect? Try another address:\"."},
          {"p": "**Studio certificate fingerprint**: check that it matches the one the tablet shows."},
        ] },
        { id: "certificato-tablet", title: "The tablet's certificate", blocks: [
          {"p": "The **Studio certificate**: install it once on each tablet, so the page opens without warnings and works even when Studio is off. Press **Download the Studio certificate**, or open it from the tablet, then:"},
          {"table": {"head": ["Tablet", "Steps"], "rows": [
            ["Android", "Open the link on the tablet: the certificate downloads. Then Settings › Security › Encryption & credentials › Install a certificate › CA certificate, and choose the file."],
            ["iPad", "Open the link in Safari and tap \"Allow\" to download the profile. Settings › Profile Downloaded › Install. Settings › General › About › Certificate Trust Settings: turn on \"ventora Studio\"."],
          ]}},
          {"p": "The **Server certificate** renews itself when needed, without touching the tablets; **Renew the server certificate** does it at once. **Regenerate the Studio certificate** makes a new one that the tablets will need to reinstall."},
        ] },
        { id: "tablet-uso", title: "Using the tablet", blocks: [
          {"p": "The tablet stays at the entrance with its page open. The member shows the QR to its camera or types the PIN; each accepted pass appears on the computer in **Today's passes** with the source **QR** or **PIN**, exactly like a pass at the desk."},
          {"warn": "The tablet records check-ins while the program is open on the computer. A code or PIN it does not know is refused: \"Code or PIN not recognised.\""},
        ] },
        { id: "dispositivi", title: "Paired devices", blocks: [
          {"p": "**Devices** lists the connected tablets (\"No devices connected.\" when there is none), each with \"Connected on …\", \"Last contact: …\" and its address:"},
          {"list": [
            "A clock that is off: \"…'s clock is … minutes ahead\" or \"… minutes behind\": set the tablet's time.",
            "\"… check-ins refused\": check-ins Studio did not record: unknown code or PIN, tablet time out of range, or PINs stopped after 60 wrong PINs in an hour.",
            "**Reconnect**: restored from a backup: connect it again to record check-ins.",
            "**Disconnect**: \"The device will no longer record check-ins until you connect it again.\"",
          ]},
        ] },
        { id: "presenze", title: "Attendance", blocks: [
          {"p": "With **Class attendance from check-ins** on, a member booked in a lesson who checks in during the lesson's window is marked present by itself. Otherwise mark attendance in the lesson's panel in the agenda."},
          {"tip": "The attendance feeds the reports: **No-shows** and **Lesson fill** in the table **Month by month**, **Fewer lessons** among the members at risk."},
        ] },
      ],
    },
    {
      id: "report", slug: "overview-and-reports", title: "Overview and reports",
      description: "The daily overview, the monthly trend report and the members at risk.",
      intro: "Three views tell you how the studio is doing: the overview of the day under **Gym** › **Overview**, and the two tabs of **Reports**.",
      sections: [
        { id: "riepilogo", title: "The overview", blocks: [
          {"p": "At the top, six figures: **Active members**, **In the agenda today**, **Lessons today**, **Expiring subscriptions**, **Expiring certificates** and **At risk**. A click on **At risk** opens the list of members at risk."},
          {"list": [
            "**Today**: the agenda of the day, with a filter per kind (**All** and one per kind of item). With nothing planned: \"Nothing in the agenda today.\" and **Open the agenda**.",
            "**To do**: the members to follow, in the groups **Overdue**, **Today**, **Within 7 days** and **Within 30 days**, each with its reason (\"Subscription ends on …\", \"Subscription ended on …\", \"Certificate expires on …\", \"Certificate missing or expired …\") and the phone number. With nothing to follow: \"No deadlines to follow.\"",
            "**To notify: moved up from the waiting list**: the members who got a place in a lesson after a cancellation and still have to be told.",
          ]},
        ] },
        { id: "andamento", title: "The trend report", blocks: [
          {"p": "**Reports** › **Monthly trend** shows the last **6 months**, **12 months** or **24 months**. The figures of the current month are compared with the same day of the previous month (\"vs previous month to date\"): **Active members**, **New members**, **Members lost**, **Renewal rate**, **Sold** and **Lesson bookings**."},
          {"img": {"src": "/screenshots/studio-trend.png", "alt": "The monthly trend: the figures of the month and the first charts", "caption": "The month's figures against the previous month, then active members and new and lost members"}},
          {"p": "Then come the charts (**Active members**, **New and lost members**, **Sold**, **Lessons**, **Workouts**) and the table **Month by month**, newest month first, with **Active**, **New**, **Renewals**, **Expired**, **Lost**, **Renewal rate**, **Sold**, **Refunds**, **Lessons booked**, **No-shows**, **Lesson fill**, **Visits** and the others."},
          {"tip": "**Export CSV** saves the table as a file for a spreadsheet. With no data the page says \"No data for this period.\""},
        ] },
        { id: "a-rischio", title: "Members at risk", blocks: [
          {"p": "**Reports** › **Members at risk** lists the active members who show a warning sign, each with the end of their subscription (\"Subscription ends …\") and one chip per sign:"},
          {"table": {"head": ["Sign", "What the chip says"], "rows": [
            ["Fewer visits", "Visits: {recent} in the last 30 days, {previous} before"],
            ["Fewer lessons", "Lessons: {recent} in the last 30 days, {previous} before"],
            ["Fewer workouts", "Workouts: {recent} in the last 30 days, {previous} before"],
            ["Inactive", "No activity for {days} days"],
            ["Expiring", "Expires in {days} days, or Expires today"],
          ]}},
          {"img": {"src": "/screenshots/studio-risk.png", "alt": "The list of members at risk with their signs", "caption": "Whom to call first: the signs of each member"}},
          {"p": "The buttons at the top filter by sign; **All** shows everyone. With nobody at risk: \"No member at risk.\""},
        ] },
      ],
    },
    {
      id: "atleti", slug: "athletes-and-phone-data", title: "Athletes and phone data",
      description: "How an athlete is added and updated, syncing with the QR or with the code, .fit files, the link with the member, the athlete list and the athlete settings.",
      intro: "Athletes come from the Ventora phone app: an imported `.vtbackup` backup, or a direct transfer with a QR or a code. Watches and sports devices add their sessions with `.fit` files. Everything stays on this computer.",
      sections: [
        { id: "come-nasce", title: "How an athlete is added", blocks: [
          {"p": "An athlete is added the first time their `.vtbackup` backup, exported from the Ventora phone app, is imported. The file is read on the computer: \"Everything stays on your device · no upload\"."},
          {"steps": [
            "Open **Import** in the navigation, or press **Import backup** on the **Athletes** page. The \"Import backup\" page says \"Load a Ventora .vtbackup export. Full or incremental, plain or encrypted.\"",
            "Drag the file onto the area \"Drag a .vtbackup file here\" or anywhere on the window (\"Drop to import\" appears); or click the area, or press **Browse…**, and choose the file.",
            "When the backup is encrypted the page says \"This backup is encrypted. Enter the passphrase.\": type the passphrase set in the app and press **Decrypt** (or Enter).",
            "The **Import preview** counts the **new**, **updated** and **unchanged** sessions. With **New athlete**, check the **New athlete name**: the program proposes the name set in the app.",
            "Press **Apply import**: the page says \"Import complete\" and \"… sessions saved.\"; **Open athlete →** opens their overview.",
          ]},
          {"p": "Right after, the program asks \"Create a member profile too?\" (\"The athlete has been imported. You can create their gym profile right away: the two profiles will stay linked.\"). **Yes, create member** opens the new member form with the first and last name taken from the athlete's name (the first word is the first name, the others the last name); saving shows \"Member created and linked\". **No, thanks** closes the question: the link can be made later, see [Athlete and member](#collegamento)."},
          {"table": {"head": ["Message", "What to do"], "rows": [
            ["Wrong passphrase.", "Type the passphrase set in the app again, with the same upper and lower case, and press **Decrypt** again."],
            ["Unsupported format version.", "The backup is written in a format version this program does not read: check for [updates](/en/studio/manual/updates/)."],
            ["Invalid or corrupted file.", "The file is not a Ventora backup or is incomplete: export it again from the app and import the new file."],
            ["Error while saving the import.", "The preview stays open: press **Apply import** again. What was already written is not duplicated."],
          ]}},
          {"tip": "A full dashboard backup (every athlete, and possibly the gym) is recognised by itself and takes another path: see [Restoring](/en/studio/manual/backup-and-new-computer/#ripristinare)."},
        ] },
        { id: "aggiornare", title: "Updating the data", blocks: [
          {"p": "The phone app exports full or incremental backups. Importing a newer one merges the sessions by identity: new ones are added, changed ones are updated, those already present stay as they are. No session is duplicated."},
          {"list": [
            "On the athlete's overview or settings, **Import backup** picks a file and imports it straight into that athlete; the page says \"… sessions saved.\" An encrypted file leads to the import page for the passphrase, with the athlete already fixed.",
            "On the **Import** page the preview offers **Existing athlete** and **New athlete**: with **Existing athlete**, choose the athlete in **Choose an athlete**; the counts are worked out again at each choice.",
            "Without a file, straight from the phone: [with the QR](#qr) or [with the code](#codice).",
          ]},
          {"p": "Besides the sessions, the import writes the other parts the backup holds (the app's profile and settings, plans, measurements, video analyses) in place of those that came before. Loads entered by hand and the muscle-group mapping stay as they are."},
          {"warn": "On the **Import** page, **New athlete** with the backup of an athlete already present does not create a second athlete: the sessions go to the file's athlete and the name typed becomes their new name. To update an athlete, choose **Existing athlete**."},
        ] },
        { id: "qr", title: "Syncing with the QR", blocks: [
          {"p": "Syncing brings the data from the phone without a file, into an athlete already in the program: an athlete's first arrival always goes through an [imported backup](#come-nasce). The computer and the phone must both be connected to the Internet."},
          {"steps": [
            "Open **Athlete settings** and, in the **Data management** card, press **Show QR**.",
            "The **Quick link** panel appears with the QR and \"Scan the QR code with the Ventora app: the data then transfers by itself.\"; below it reads \"Waiting for the athlete…\".",
            "Scan the QR with the Ventora app on the phone.",
            "When the phone connects the page says \"Athlete connected, transferring…\", with a progress bar.",
            "Once the transfer ends the data is imported into the page's athlete: \"… sessions saved.\" appears and the panel closes.",
          ]},
          {"p": "The QR also carries the transfer's key: there is no passphrase to type. The QR changes by itself every minute; after five minutes without a connection the page says \"No link in time. Regenerate the QR.\": press **Regenerate** to start again. **Hide QR** closes the panel. When something goes wrong the panel shows one of the messages in the [code's table](#codice)."},
          {"tip": "The QR belongs to the page's athlete: the data sent by whoever scans it goes to this athlete. Show it only to the right person."},
        ] },
        { id: "codice", title: "Syncing with the code", blocks: [
          {"p": "When the QR cannot be scanned, the phone app shows a session code to type on the computer."},
          {"steps": [
            "In **Athlete settings** › **Data management** press **Receive via sync**.",
            "In the \"Receive via sync\" window type the **Session code** (\"Code shown by the app\"): letters and digits, at least six. Blanks and dashes are ignored, lower case becomes upper case.",
            "Press **Connect**. The window says \"Connecting…\", then \"Transferring…\" with the megabytes received and the percentage, then \"Verifying integrity…\". **Cancel** stops the transfer.",
            "Type the **Backup passphrase** (\"The passphrase set in the app\") and press **Decrypt and import** (\"Importing…\").",
            "The window closes and the page says \"… sessions saved.\"",
          ]},
          {"p": "With a wrong passphrase (\"Wrong passphrase. Try again.\") just type it again: the transfer is not repeated. Esc or × closes the window."},
          {"table": {"head": ["Message", "What to do"], "rows": [
            ["No session found with this code.", "Check the code on the phone: the app must still be on the screen that shows it."],
            ["Data was corrupted during transfer. Try again with a new code.", "Have the app show a new code and start again."],
            ["Backup too large (over 50 MB).", "Syncing carries 50 MB at most: export the backup from the app and import it with **Import backup**."],
            ["Transfer stalled: no progress. Please try again.", "Check the connection of the computer and the phone and try again."],
            ["The app version is incompatible with the dashboard.", "Update the phone app or the program."],
            ["Connection lost. Try again with a new code.", "The connection broke off: start again with a new code."],
            ["The session is asking to receive data: the dashboard can only receive, not send.", "On the phone, choose to send the data, not to receive it."],
            ["Import failed. Please try again.", "The data arrived but was not saved: press **Decrypt and import** again."],
          ]}},
        ] },
        { id: "fit", title: "Activity files", blocks: [
          {"p": "The `.fit` files of watches and sports devices add a cardio session to the chosen athlete, one session per file."},
          {"steps": [
            "Open the athlete's **Cardio** page and press **Import from device**.",
            "The \"Import from device\" page (\"Load a .fit activity file from a watch or a sports device.\") shows the area \"Drag a .fit file here\": drag the file onto it, or click and choose it.",
            "The preview shows the sport and mode, the start date and time, **Distance**, **Time** and **HR** (average/maximum), and says \"New session · will be added\" or \"Session already present · will be skipped\".",
            "Press **Import**: the page says \"Session imported\" and **Open session →** opens the session. **Cancel** goes back to choosing the file.",
          ]},
          {"p": "A session with a GPS track becomes an outdoor session (mode `live`), one without GPS a treadmill session (mode `treadmill`)."},
          {"table": {"head": ["Message", "What to do"], "rows": [
            ["Invalid FIT file.", "The file is not a FIT file or is damaged: copy it from the device again."],
            ["No session found in the file.", "The file holds no activity: choose the workout's file."],
            ["Unsupported FIT format (compressed timestamp header).", "The device writes a variant of the format that the program does not read."],
          ]}},
          {"warn": "Drop the `.fit` file on the page's area: dropped elsewhere on the window it goes to the **Import** page, which refuses it with \"Invalid or corrupted file.\" When saving fails, the page stays on the preview and says \"The session could not be saved: try again.\": press **Import** again."},
        ] },
        { id: "collegamento", title: "Athlete and member", blocks: [
          {"p": "An athlete (the training data from the phone) and a member (the gym's person, with subscriptions and certificate) are two separate records. Once linked, the member's page shows **Linked athlete** and the athlete's overview and settings show the **Gym member** card."},
          {"p": "Without a link the card says \"This athlete is not linked to any member.\" and offers two buttons:"},
          {"list": [
            "**Create member** opens the new member form with the first and last name taken from the athlete's name; saving shows \"Member created and linked\".",
            "**Link to existing member** opens **Search members**: type part of the name and choose the person (last name, first name and tax code). The list shows only members that are not archived and not yet linked, the first 20; when there are none: \"No unlinked members found.\" **Cancel** goes back.",
          ]},
          {"p": "Once linked, the card shows **Linked to** with the member's name (a click opens their page) and **Remove link**. On the member's page, **Unlink** removes the same link."},
          {"tip": "An athlete is linked to one member only: a second link is refused with \"This athlete is already linked to another member.\" When the athlete is deleted, the member's page says \"The linked athlete no longer exists.\" and **Unlink** removes the link left behind."},
        ] },
        { id: "elenco-atleti", title: "The athlete list", blocks: [
          {"p": "**Athletes**, the navigation's first entry, opens the list: at the top \"Your athletes, at a glance\" with the totals **Athletes**, **Sessions** and **Total distance** and the buttons **Import backup** and **Open Riviv Idirud**. Below is a card for each athlete, in pages of 12 (\"Page 1 of 2\", **Previous** and **Next**):"},
          {"list": [
            "the name, the sessions and their split into Strength and Cardio;",
            "**Fitness** and **Form**, the load figures (chapter [Analytics](/en/studio/manual/analytics-and-ai-reports/#carico));",
            "**Distance** and **Time** of the cardio sessions.",
          ]},
          {"p": "The field \"Search athletes…\" filters by name; when nobody matches: \"No athletes match “…”.\" Without athletes the page says \"No athletes yet\" and offers **Import a backup**."},
          {"img": {"src": "/screenshots/studio-athlete.png", "alt": "The athlete list with three athletes' cards", "caption": "The athlete list: each card shows fitness, form, distance and time"}},
          {"p": "A click on a card opens the athlete's **Overview**: **Import backup** and **Settings** at the top, the **Gym member** card, the figures **Sessions**, **Distance**, **Time** and **Calories**, the charts **Form (fitness · fatigue · form)** with the ACWR, **Weekly load**, **By sport (distance)**, **VO2max trend**, **Body weight** and **Tonnage by muscle group** (\"Not enough data\" when data is missing), the activity by week and the month's calendar, the links to **Cardio**, **Strength**, **Load, Form & Readiness** and **Video Analysis**, and the **Recent sessions**."},
          {"p": "In the navigation the **Athletes** group lists the athletes: a click on a name opens their pages, **Overview**, **Cardio**, **Strength**, **Live**, **Readiness**, **Digital Twin**, **Measurements**, **Video Analysis** and **Athlete settings**."},
        ] },
        { id: "impostazioni-atleta", title: "Athlete settings", blocks: [
          {"p": "**Athlete settings** in the navigation, or **Settings** on the overview, opens the page \"Settings — \" followed by the athlete's name:"},
          {"table": {"head": ["Card", "What it is for"], "rows": [
            ["**Name**", "The name shown everywhere in the program; it is saved when you leave the field. An empty field goes back to the previous name."],
            ["**Gym member**", "The link with the member: see [Athlete and member](#collegamento)."],
            ["**Export backup (Ventora round-trip)**", "**Export .vtbackup** downloads the athlete's backup (\"Generating…\" while it works). With **Protect with passphrase** the file is encrypted with the **Passphrase** you type. See [One athlete's backup](/en/studio/manual/backup-and-new-computer/#atleta-backup)."],
            ["**Data management**", "**Import backup**, **Receive via sync** and **Show QR**: \"Add another backup for this athlete (merged by identity, no duplicates).\" See [Updating the data](#aggiornare)."],
            ["**Physiological profile**", "**Age**, **Sex**, **Weight** and **Height** \"From the Ventora backup.\": read here, changed in the app."],
            ["**Anchors (thresholds)**", "The athlete's thresholds, below."],
            ["**Muscle group mapping**", "The muscle group of each exercise, below."],
            ["**Delete athlete**", "\"Permanently remove this athlete and all of their data.\""],
          ]}},
          {"p": "The anchors are \"Estimated from data; editable. Unlock advanced metrics.\" Each has the tag **auto** (the estimate) or **manual** (the value typed) beside it:"},
          {"table": {"head": ["Anchor", "Automatic estimate"], "rows": [
            ["**HR max (bpm)**", "The highest heart rate of the cardio sessions."],
            ["**HR rest (bpm)**", "None: it stays empty until you type it."],
            ["**LTHR (bpm)**", "The average heart rate of a run's fastest 20 minutes."],
            ["**Threshold pace (s/km)**", "The pace of those 20 minutes, in seconds per kilometre (270 means 4:30 per km)."],
          ]}},
          {"list": [
            "Type a number and leave the field: the anchor becomes **manual**. Text that is not a number is ignored.",
            "Empty the field, or press **re-estimate**: the estimate comes back, tagged **auto**.",
            "The HR max gives the heart-rate zones and the load of the cardio sessions: see [Cardio](/en/studio/manual/training/#cardio).",
          ]},
          {"p": "**Muscle group mapping** (\"Correct the automatic exercise classification.\") has a row for each of the athlete's strength exercises, 15 per page (**Previous** and **Next**). Choose the **Muscle group** among `gambe` (legs), `petto` (chest), `schiena` (back), `spalle` (shoulders), `bicipiti` (biceps), `tricipiti` (triceps), `core`, `full-body` and `non-classificato` (unclassified): the choice is saved at once and counts for the distributions and tonnages by group."},
          {"steps": [
            "Press **Delete athlete**.",
            "The page asks \"Delete this athlete?\": \"This permanently removes the athlete and all their sessions and data. This cannot be undone.\"",
            "Press **Delete permanently** (or **Cancel**): \"Athlete deleted.\" appears and you are back on the athlete list.",
          ]},
          {"warn": "Deleting cannot be undone: if the data may be needed, export the athlete's backup first. When it fails the page says \"The athlete could not be deleted: nothing was changed on this page, try again.\""},
        ] },
      ],
    },
    {
      id: "allenamenti", slug: "training", title: "Training",
      description: "Cardio sessions and route replay, strength and loads by hand, training plans, live sessions, measurements and video analysis.",
      intro: "An athlete's pages in the navigation: **Cardio**, **Strength**, **Live**, **Measurements** and **Video Analysis**. Sessions come from the phone app and from `.fit` files; a click on a session opens its details.",
      sections: [
        { id: "cardio", title: "Cardio", blocks: [
          {"p": "The **Cardio** page has two tabs, **Sessions** and **Plans** (see [Training plans](#piani)). **Sessions** holds the filters by mode (**All**, **Live**, **Treadmill**) and by sport (**All**, **Run**, **Walk**), the figures **Sessions**, **Distance**, **Time** and **Avg pace**, the charts **Distance over time** and **Average pace**, and the list of sessions, in pages of 20. **Live** here means the outdoor sessions recorded with GPS. **Import from device** adds a `.fit` file ([Activity files](/en/studio/manual/athletes-and-phone-data/#fit))."},
          {"p": "Without sessions the page says \"No cardio sessions yet.\"; with filters that find nothing, \"No sessions match these filters\"."},
          {"p": "A click on a session opens its page:"},
          {"list": [
            "the title with sport and distance, and **Time**, **Avg pace**, **Avg HR** and **Cadence**;",
            "with GPS, the map of the route coloured by pace (**Slow walk**, **Brisk walk**, **Easy run**, **Fast run**) and the **Cinematic replay** button ([Replaying the route](#replay));",
            "the charts **Heart rate** (with **HR measured** or **HR estimated**), **Speed (km/h)** and **Cadence**, and when the data is there **Elevation (m)** and **HR recovery**;",
            "**Split per km**, with the **Km**, **Pace** and **Time** of each kilometre;",
            "**Advanced analysis**: the bar of the heart-rate zones Z1 to Z5 with the share of time in each, and GAP, NGP, EF, **Decoupling**, TRIMP and **Load**.",
          ]},
          {"p": "The zones run from 50 to 100% of the HR max, in steps of 10%. The \"←\" link with the session's date goes back to the previous page. How the figures are computed is explained on **Info** › **The math**."},
          {"tip": "Without an HR max the page says \"Set the HR max in the settings for HR zones and load.\": the link leads to the [athlete settings](/en/studio/manual/athletes-and-phone-data/#impostazioni-atleta), where it is typed among the anchors."},
        ] },
        { id: "replay", title: "Replaying the route", blocks: [
          {"p": "**Cinematic replay**, on the map of a session with GPS, opens the full-screen \"Cinematic replay\": the route is drawn on the map together with distance, time and pace, with the pauses taken out and a one-second stop at each kilometre. The replay starts by itself."},
          {"list": [
            "▶ plays, ⏸ pauses, ⟲ goes back to the start.",
            "**15s**, **30s** and **60s** choose how long the replay lasts (plus one second for each kilometre).",
            "**● Record** records the replay as a video; while recording it reads \"● REC…\" with the percentage. At the end **Share / Download** hands the video to the system's sharing or downloads it, with a name like `replay-run-20261216.mp4`.",
            "✕ or Esc closes the replay.",
          ]},
          {"p": "When the window cannot record video, \"Recording not supported by this browser\" appears in place of **● Record**."},
          {"tip": "The map background, on the session and in the replay, is downloaded from the Internet: without a network the route is drawn without a map."},
        ] },
        { id: "forza", title: "Strength", blocks: [
          {"p": "The **Strength** page has the tabs **Sessions** and **Plans**. **Sessions** sums up the athlete's strength work:"},
          {"list": [
            "**Sessions**, **Weekly volume (min)**, **Distinct exercises** and **Total sets**;",
            "the **Muscle group distribution**;",
            "the **Loads** card: **Tonnage** in quintals (q, 100 kg), **Best est. 1RM**, **Total sets**, **Total reps** and **Avg RPE**;",
            "the charts **Tonnage over time** (without loads **Work volume over time**) and **Tonnage by muscle group**;",
            "the **Recent sessions** and the **Exercises** table, with **Exercise**, **Group**, **Sessions**, **Sets** and **Work trend**.",
          ]},
          {"p": "A click on an exercise shows its trends: **Work time per session (s)**, **Sets per session** and, with loads, **Estimated 1RM (kg)**; without loads: \"Enter loads in sessions to see the 1RM trend.\" **← Strength** goes back."},
          {"p": "A session's page shows **Active duration**, **TUT (work)**, **Work:rest density**, **Completion**, **Tonnage (q)** and **Calories**, the **Session timeline**, the table **Exercises · planned vs actual**, the distribution by group, the **Heart rate** (**HR measured**, **HR estimated** or \"No heart-rate data\") and the [loads by hand](#carichi)."},
          {"p": "When the athlete did the same workout before, \"Compare with previous session →\" opens the **Session comparison**: A is the earlier session and B this one, with the **Delta (B − A)** of **Work**, **Work:rest density** and **Completion** and, **Per exercise**, **A sets**, **B sets** and **Δ work**."},
        ] },
        { id: "carichi", title: "Loads by hand", blocks: [
          {"p": "The phone app's export may not hold the weights. The **Strength** page then says \"Weights aren't in the Ventora export yet — showing work volume (sets · reps · RPE).\" and the session's page \"Enter loads to unlock tonnage and estimated 1RM.\""},
          {"steps": [
            "Open a strength session from **Recent sessions**.",
            "In the **Loads (manual entry)** card each row is an exercise, with the number of its sets (×3) and its muscle group. Type the **Weight (kg)** and, when they differ from the planned ones (greyed in the field), the **Eff. reps**.",
            "The **Est. 1RM** column updates as you type.",
            "Press **Save loads**: \"Saved\" shows for a moment beside the title, and **Tonnage (q)**, **Best est. 1RM** and the tonnage charts take the loads into account.",
          ]},
          {"p": "The estimated 1RM is the average of the Epley and Brzycki formulas, for 1 to 36 repetitions. The loads stay in the program even when a newer backup of the athlete arrives."},
          {"warn": "When saving fails the page says \"The loads could not be saved; your entries are kept.\" Try again: nothing you typed is lost."},
        ] },
        { id: "piani", title: "Training plans", blocks: [
          {"p": "The **Plans** tab of the **Cardio** and **Strength** pages holds the athlete's training plans that came with their backup: the **Active plan**, the one the athlete follows in the app, and the **User** plans. Each plan shows its number of exercises (or steps) and its estimated length in minutes. Without plans the tab says \"No imported plans.\""},
          {"list": [
            "**+ New plan** opens the editor on an empty plan, which joins the list when you press **Save**.",
            "**Edit** opens the plan's editor; **Duplicate** makes a copy and opens it.",
            "**Delete** asks \"Delete this plan?\" (\"This action cannot be undone.\"). The active plan cannot be deleted.",
          ]},
          {"p": "The strength editor has **Plan name**, **HIIT** and **Prep (s)** (in user plans only), then the blocks, each with **Block name**, **Rounds** and its exercises: **Exercise**, **Sets**, **Reps**, **Work (s)** and **Rest (s)**, and in user plans also **Load (kg)** and **Notes**. **+ Add exercise**, **Remove**, **+ Add block** and **Remove block** change the structure; the ⠿ handle drags blocks and exercises into another order."},
          {"p": "The cardio editor has **Plan name** and **Description** (in user plans), then the steps with **Duration (s)**, **Speed (km/h)** and **Incline (%)**, **Duplicate step**, **Remove step** and **+ Add step**. The parts the editor cannot change are kept intact: \"… non-editable block(s) preserved.\""},
          {"p": "**Save** confirms with \"Plan saved\"; **Cancel** or ✕ close without saving."},
          {"warn": "Edited plans stay in this program and leave with the athlete's backup (**Export .vtbackup** in the [athlete settings](/en/studio/manual/athletes-and-phone-data/#impostazioni-atleta)). A backup imported later that holds plans replaces the program's plans with its own."},
        ] },
        { id: "live", title: "Live sessions", blocks: [
          {"p": "During a workout the athlete can broadcast the session from the app: the coach follows it on the computer as it happens, hears the athlete and can talk back. It needs the Internet and, to talk, a microphone."},
          {"steps": [
            "Open the athlete's **Live** page: \"Live session\".",
            "Type in the field \"ROOM CODE\" the code the athlete shared (letters and digits, at least six) and press **Observe**.",
            "The bar at the top shows the athlete, the kind of session (**STRENGTH**, **TREADMILL** or **OUTDOOR**), the state (**Connecting…**, **Waiting**, **Live**, **Ended**), the elapsed time and the calories.",
            "Until the athlete starts the page says \"Waiting for the athlete to start the session…\", then \"Connected. Waiting for live data…\".",
          ]},
          {"list": [
            "Cardio: km/h, **Incline** (on the treadmill), HR, **Cadence**, km, **Avg pace** and, outdoors, D+ m and the map of the track; below, the charts.",
            "Strength: the **Current exercise** with its step, **Work** or **Rest** with its time, **Set**, **Reps**, **Load** and the effort (RPE); then **Time**, kcal, HR and **Workout**, the heart-rate chart and the **Progress** of the steps.",
            "\"Athlete paused\" appears when the athlete pauses.",
          ]},
          {"p": "The computer's microphone starts muted: **Unmute** turns it on, **Mute** turns it off; \"Speaking\" appears while the athlete talks. Without a microphone, or when the system refuses it, the button reads **No audio**. **Stop** leaves the session, as leaving the page does. At the end of the workout: \"Session ended. The full record will arrive with the next sync.\""},
          {"warn": "A live session saves nothing: the session enters the program with the next backup or the next [sync](/en/studio/manual/athletes-and-phone-data/#qr). When the connection fails the page says \"Connection failed. Check the code and that the athlete is live.\""},
        ] },
        { id: "misurazioni", title: "Measurements", blocks: [
          {"p": "**Measurements** shows the measurements the athlete records in the app, which arrive with their backup: here they are viewed, not entered. Each card shows the latest value, the change since the previous measurement and a small trend line; a click opens it with the chart and the table, most recent first."},
          {"table": {"head": ["Card", "Contents", "Without data"], "rows": [
            ["**Weight**", "**Weight trend**; **Date** and **Weight (kg)**", "No weight measurements"],
            ["**Circumferences**", "Choose the **Site** (Neck, Shoulders, Chest, Waist, Abdomen, Hips, Biceps, Forearm, Thigh and Calf L and R); **Circumference trend**, **Date** and **cm**", "No circumference records"],
            ["**HRV**", "**RMSSD trend**; **Date** and **RMSSD (ms)**", "No HRV data"],
            ["**HR recovery test**", "**HRR trend**; **Date**, **HRR60 (bpm)** and **HRR120 (bpm)**", "No recovery tests"],
          ]}},
          {"p": "Morning readiness, built on the HRV, is in the chapter [Analytics](/en/studio/manual/analytics-and-ai-reports/#readiness)."},
        ] },
        { id: "video", title: "Video analysis", blocks: [
          {"p": "**Video Analysis** shows the analyses the phone app made of the exercise videos, which arrive with the athlete's backup: the program does not analyse videos itself. It has two tabs, **VBT** and **Form-check**."},
          {"p": "**VBT** (without data: \"No VBT analyses in this athlete's backup.\") lists the **Analyses** with **Exercise**, **Date**, **Load**, avgMCV, 1RM and **Vel-loss**. A click on a row shows its **Detail**: **Load**, avgMCV, **Peak**, **Zone**, **Est. 1RM**, %1RM and **Vel-loss**, the **Per-rep Velocity** and the **Bar path**; \"⚠ low confidence\" marks an uncertain analysis. For the same exercise follow the **Load-velocity profile** (load in kg against speed in m/s, with the line through them) and the **Estimated 1RM Trend**."},
          {"table": {"head": ["avgMCV", "Zone"], "rows": [
            ["over 1.3 m/s", "`starting-strength`"],
            ["1.0 to 1.3 m/s", "`speed-strength`"],
            ["0.75 to 1.0 m/s", "`strength-speed`"],
            ["0.5 to 0.75 m/s", "`accelerative`"],
            ["under 0.5 m/s", "`max-strength`"],
          ]}},
          {"p": "**Form-check** (without data: \"No form-check sessions in this athlete's backup.\") sums up the **Exercises** with **Sessions**, **Avg Form**, **Best**, **Reps** and **Last**. The **Latest session** shows the score from 0 to 100 in a coloured ring, the repetitions and the duration (for a hold: the duration, the share of good form, the breaks and the body-line deviation) and the **Errors by type**. A click on an exercise shows its **Form Score Progression**."},
          {"tip": "How the joint angles, the velocity and the estimated 1RM are computed is explained on **Info** › **The math**."},
        ] },
      ],
    },
    {
      id: "analisi", slug: "analytics-and-ai-reports", title: "Analytics and AI reports",
      description: "Load and form, readiness, the digital twin, Riviv Idirud, the language-model server and written reports.",
      intro: "The analytics turn the athletes' sessions into trends: load, form, readiness and projections. Everything is computed on this computer; only the written reports use a language-model server, one you choose. The formulas are on the **Calculations** page (**Info** › **The math**). Every figure is an estimate, not medical advice.",
      sections: [
        { id: "carico", title: "Load and form", blocks: [
          {"p": "Open an athlete and choose **Readiness** in the navigation, or the **Load, Form & Readiness** card of the athlete's overview. The page is headed **Load, form & records**; **← Overview** goes back. Four tiles sum up the latest day:"},
          {"table": {"head": ["Tile", "What it says"], "rows": [
            ["**Fitness (CTL)**", "The chronic load: the average of the daily load with a 42-day constant. It grows slowly with steady training."],
            ["**Fatigue (ATL)**", "The acute load: the same average with a 7-day constant. It rises and falls quickly."],
            ["**Form (TSB)**", "The day before's fitness minus fatigue: below zero the athlete is building up fatigue, above zero they are rested."],
            ["**ACWR**", "The cardio load of the last 7 days against the weekly average of the last 28. Green between 0.8 and 1.3, amber outside that band; \"–\" when it cannot be computed."],
          ]}},
          {"p": "Below them, the chart draws **Fitness**, **Fatigue** and **Form** day by day; with no sessions the page says \"No load data yet.\" Then come:"},
          {"list": [
            "**Estimated VO2max trend**, from runs. Without suitable runs: \"Runs with distance and time are needed to estimate VO2max.\"",
            "**Records**: the **Best effort** over 1 km, 1 mile, 5 km and 10 km (**Time**, **Pace**, **Date**), then **Longest (time)** and **Longest (distance)**, with sport and day.",
          ]},
          {"tip": "The tiles and the chart follow the **Method** chosen at the top of the page (see [Readiness](#readiness)): with **Load (cardio + strength)** strength sessions count too, with the other methods only cardio sessions."},
        ] },
        { id: "readiness", title: "Readiness", blocks: [
          {"p": "At the top of the same page, **Method** offers three ways to estimate how ready the athlete is to train: **HRV**, **Load (cardio + strength)** and **Load (cardio only)**. A method without data is dimmed. When the page opens the program chooses by itself:"},
          {"steps": [
            "**HRV**, when there is today's measurement and the baseline of the 7 days before is complete;",
            "otherwise **Load (cardio + strength)**, when the athlete has strength sessions;",
            "otherwise **Load (cardio only)**.",
          ]},
          {"p": "The card shows \"Readiness · \" followed by the method, the level and a detail line (with load, the TSB; with HRV, the latest measurement's `z`, its RMSSD and the baseline mean in ms). With a load method, \"Estimated from training load — HRV unavailable.\" appears beside the buttons."},
          {"table": {"head": ["Level", "With HRV", "With load"], "rows": [
            ["**Ready**", "`z` of −0.5 or more", "TSB of −10 or more"],
            ["**Caution**", "`z` from −1 to −0.5", "TSB from −20 to −10"],
            ["**Fatigued**", "`z` below −1", "TSB below −20"],
            ["**Building baseline**", "fewer than 7 measurements in the 7 days before the latest; the line says \"Baseline: …/7 days\"", "—"],
            ["–", "—", "no load: \"Not enough data to estimate readiness.\""],
          ]}},
          {"p": "With HRV two notes may appear: \"Low measurement quality\" (the measurement itself is unreliable) and \"Limited baseline reliability\" (the baseline varies too little, or the measurement is not sure enough to draw conclusions). Below come **CV lnRMSSD** (the week's variability), **RMSSD**, **SDNN** and **pNN50** of the latest measurement, the chart \"Trend RMSSD with baseline band\" (the **lnRMSSD** button switches to the logarithmic scale, **RMSSD** switches back) and \"RHR Trend (mean measurement HR)\"."},
          {"tip": "HRV measurements come from the phone app with the athlete's backup. **SDNN** and **pNN50** need the measurement's RR intervals: without them they show \"–\"."},
        ] },
        { id: "twin", title: "Digital twin", blocks: [
          {"p": "The **Digital Twin** (in the athlete's navigation) projects the athlete's **Fitness (CTL)**, **Form (TSB)** and **Reference 1RM** over a **Horizon** of weeks, from the training logged so far. Three cards sit at the top:"},
          {"list": [
            "**Today**: **Fitness (CTL)**, **Form (TSB)** and **Reference 1RM**, the estimated one-rep maximum of an exercise, with its name.",
            "**Data reliability**: **High**, **Medium** or **Low**, with the days of history, the sessions per week and any reasons (\"history too short\", \"sessions too far apart\", \"no recent training\", \"no loads logged on strength work\").",
            "**Twin calibration**: **Check calibration** reruns the twin from 30 days ago and says \"average error … CTL at 30 days\", with \"tends to overestimate\" or \"tends to underestimate\". With little history: \"Not enough history to calibrate on this athlete\".",
          ]},
          {"p": "Below, choose the **Horizon** (2 to 12 weeks; 4 when the page opens) and one of three modes:"},
          {"table": {"head": ["Mode", "What you set"], "rows": [
            ["**Levers**", "**Volume** (−50% to +50%), **Intensity** (−30% to +30%), **Strength sessions per week** and **Cardio sessions per week** (0 to 7), **Deload week (−50%)** (**none** or the week's number) and **Initial break** (0 to 28 days). **Reset levers** goes back to the current rhythm."],
            ["**Plan**", "A **Strength plan** and a **Cardio plan** from the athlete's training plans, each with how many **times per week** (0 to 7)."],
            ["**Proposal**", "A progression proposed by the twin: the athlete's **Declared goal**, the **Phase** (**Build**, **Maintain**, **Deload**, **Return**; the advised one carries \"← suggested\" and the reason), the **Limits for this proposal** and the table **Week**, **Load**, **Change vs already tolerated**, **Projected ACWR**. Each week's load can be corrected by hand; **Restore the proposal** undoes the corrections."],
          ]}},
          {"p": "Then the charts **Form and load** (the CTL, with its uncertainty margin), **Strength** (each exercise's 1RM) and **Aerobic** (the VO2max) compare the **Scenario** with \"If nothing changes\". **Risk indicators** gives each week \"Nothing flagged\", \"Worth watching\" or \"Attention\", with the reasons (for example \"load up …% on the week before\"). The **Time machine** reruns the twin from 30, 60 or 90 days ago (**Run the twin again**) and draws **Predicted** against **Actual**."},
          {"tip": "The twin stores nothing: levers, plans and proposal last while the page stays open. When the athlete has not trained for a while, \"No recent training\" appears: move the levers to build a scenario from scratch."},
          {"warn": "\"Not enough data to project\": the twin needs at least four weeks of logged training to have something to work from. Projections are informational estimates, not medical advice."},
        ] },
        { id: "think-center", title: "Riviv Idirud", blocks: [
          {"p": "**Riviv Idirud** (under **General** in the navigation) shows every athlete who is not archived in one list, each judged on their own data: \"All athletes at a glance. No cross-athlete comparison.\""},
          {"p": "Four counters sit at the top: **Athletes**, **Needs attention** (the red and amber ones), **Inactive** (no session for more than 7 days) and **On track** (the green ones). Each row has a coloured dot, the name, the readiness, TSB, ACWR, the last session (for example \"3d ago\", or \"never\") and a small chart of the last 7 days' load."},
          {"table": {"head": ["Colour", "When"], "rows": [
            ["Red", "No session for more than 7 days, readiness **Fatigued**, or ACWR above 1.5."],
            ["Amber", "Readiness **Caution**, ACWR below 0.8 or above 1.3, or more than 3 days since the last session."],
            ["Green", "Everyone else."],
          ]}},
          {"p": "The first menu filters by colour (**All statuses**, **Red**, **Amber**, **Green**), the second sorts by **Last activity**, **Readiness**, **Load 7d** or **Name**; the button beside it switches between **↑ Asc.** and **↓ Desc.** A click on a row opens the athlete's report panel ([Generating a report](#report-ai)); **✕ Close** closes it."},
          {"tip": "With no athletes the page says \"No athletes to analyse\" and \"Import a backup to populate the dashboard.\", with the **Import a backup** button."},
        ] },
        { id: "ollama", title: "The language-model server", blocks: [
          {"p": "The written reports are composed by a language model served by [Ollama](https://ollama.com), on this computer or on another one of the network. The program does not install it; everything else works without it."},
          {"steps": [
            "Install Ollama as its site explains.",
            "Pull a model: `ollama pull` followed by the model's name.",
            "In the program open **Settings** › **Virtual PT (LLM · Ollama)** and tick **Enable**: the fields come alive.",
            "In **Base URL** keep `http://localhost:11434` when Ollama runs on this computer, otherwise write the server's address. **API key (optional)** is only for a server that asks for one.",
            "Press **Test connection**: \"Connected · v…\" with the server's version, or \"Error: …\" with the reason. When the test succeeds the **Model** list fills in; **Refresh** reads it again.",
            "Choose the model in **Model** (\"— select —\" until you pick one) and press **Save**: \"Saved\" appears.",
          ]},
          {"warn": "\"Reports send the athlete's name and aggregated metrics to this server. Use a server you trust; prefer https for a remote one.\""},
          {"tip": "The API key is kept encrypted in the window's storage on this computer. When the card says \"The stored API key cannot be read in this profile: enter it again and save.\" (for example after a restore on another computer), type it again and press **Save**."},
        ] },
        { id: "report-ai", title: "Generating a report", blocks: [
          {"steps": [
            "Open **Riviv Idirud** and click the athlete's row: \"PT Report — \" followed by the name opens.",
            "When the server is not ready the panel says \"Virtual PT not configured\"; **Go to settings →** leads to the [server's card](#ollama).",
            "Choose the **Report type** and the **Window (days)**, from 7 to 365 (28 when the panel opens).",
            "Press **Generate**: the text appears while the model writes it (\"Generating…\" until the first words).",
            "When the writing ends the panel shows \"Generated on …\" with the model used, and the buttons **Copy** and **Export** › **Markdown (.md)** or **PDF**.",
          ]},
          {"p": "The types are **Period summary**, **Readiness & load**, **Performance progression**, **Next session**, **Load progression** and **Full report**, which joins the five others in one document: while it works the button counts the parts (\"Generating 1/5…\" … \"Generating 5/5…\") and reuses those still up to date. The report is written in the interface language."},
          {"p": "Each report stays saved per athlete, type and window: choosing the same type and window again brings it back, and the button becomes **Regenerate**. When new data arrived after the report: \"Data updated after this report — consider regenerating it.\" On regenerating, the previous report moves to the **Archive**. **Saved reports** lists the athlete's reports (\"No saved reports yet.\" when there are none), each with **Review**, **Export** and **Delete**, which asks \"Delete this saved report?\"."},
          {"table": {"head": ["Message", "Cause", "Remedy"], "rows": [
            ["Insufficient data for a report.", "Fewer than two sessions in the chosen window", "Widen the **Window (days)** or import more recent data."],
            ["LLM error: llm/timeout", "The server did not answer in time: the program waits up to 10 minutes for the first word and 2 minutes between words", "Check that Ollama is running and reachable, then try again."],
            ["LLM error: llm/http-…", "The server refused the request, for example because it lacks the chosen model", "Pull the model with `ollama pull` or choose another in **Model**."],
            ["PDF is not available for the script of this report: export it as Markdown.", "The report uses a script the PDF's fonts lack", "Export as **Markdown (.md)**."],
          ]}},
          {"warn": "\"By generating a report, the athlete's aggregated metrics (and their name) are sent to the LLM endpoint you configured, which may be local or remote. No raw data (GPS, RR intervals, keypoints) leaves the device.\" The text is the model's draft: read it before sharing it."},
        ] },
      ],
    },
    {
      id: "backup", slug: "backup-and-new-computer", title: "Backup and new computer",
      description: "Taking and restoring a full backup, moving to a new computer, one athlete's backup.",
      intro: "The **Full dashboard backup** puts the athletes with their sessions, the preferences and the studio's data into one `.vtbackup` file. With that file everything can be restored, on this computer or on another.",
      sections: [
        { id: "fare", title: "Taking a backup", blocks: [
          {"p": "Open **Settings**: the **Full dashboard backup** card says \"All athletes, sessions and preferences, and on the desktop the studio's data, in one file.\""},
          {"steps": [
            "To encrypt the file tick **Protect with a passphrase** and type the phrase in the **Passphrase** field. With the box ticked and the field empty the button stays disabled.",
            "Press **Export backup**: while it prepares the file the button says **Generating…**.",
            "The program says \"Backup exported\" and the system's save dialog opens with the name `ventora-dashboard-` followed by the date (for example `ventora-dashboard-2026-12-16.vtbackup`): choose the folder and save. When something goes wrong it says \"Export failed\" instead.",
          ]},
          {"p": "The file holds:"},
          {"list": [
            "the athletes with their sessions, measurements, loads, training plans, written reports and settings, and the window's preferences (theme, regional formats, language-model server);",
            "the studio's data: members, certificates, plans, subscriptions and suspensions, rooms, instructors, courses, agenda and bookings, devices and check-ins, with the studio's settings.",
          ]},
          {"p": "It does not hold the interface language, the check-in server's certificate or the keys the tablets sign check-ins with: see [Moving to a new computer](#nuovo-computer)."},
          {"tip": "\"Backup exported\" appears even when you close the save dialog without saving: then there is no file, so press **Export backup** again."},
          {"warn": "An encrypted backup opens only with its passphrase: keep it somewhere safe, because without it the data cannot be recovered. Keep a copy of the file off the computer, for example on an external disk."},
        ] },
        { id: "ripristinare", title: "Restoring a backup", blocks: [
          {"p": "A restore **replaces** all the data on this computer with the backup's: it does not merge them."},
          {"steps": [
            "Open **Import** and drop the file on the window, or press **Browse…** and choose it. In **Settings**, **Import backup** does the same: \"Import a backup (dashboard or Ventora): the type is detected automatically.\"",
            "When the backup is encrypted: \"This backup is encrypted. Enter the passphrase.\" Type it and press **Decrypt**.",
            "The program reads and checks the whole file before writing anything, then asks \"Restore the whole dashboard?\": \"This backup of … replaces all data on this computer: … athletes, … sessions, … other records.\" When the backup holds the studio it adds \"The studio data is replaced too (… members).\"",
            "Press **Replace all data** to go ahead, or **Cancel** to leave everything as it is.",
            "When the restore is done: \"Dashboard restored\" and \"Restored all data for … athletes.\"; **Go to athletes →** opens the list.",
          ]},
          {"table": {"head": ["Message", "Cause", "Remedy"], "rows": [
            ["Wrong passphrase.", "It is not the passphrase used for the export", "Type it again (capitals matter) and press **Decrypt** again."],
            ["Unsupported format version.", "The backup was taken by a newer version of the program", "Update the program, then restore."],
            ["Invalid or corrupted file.", "The file is not a backup, is incomplete or was altered", "Nothing changed: use another copy of the backup."],
            ["The restore stopped midway: some data was replaced, the rest is as it was. Restore the backup again.", "A write stopped during the restore", "Restore the same backup again."],
          ]}},
          {"tip": "The backup's theme and regional formats apply as soon as the restore ends. A backup without the studio's data leaves the studio as it is."},
        ] },
        { id: "nuovo-computer", title: "Moving to a new computer", blocks: [
          {"steps": [
            "On the old computer take a [full backup](#fare), preferably protected by a passphrase, and copy it to a USB stick or a disk.",
            "On the new computer set up and start the program as [Linux: starting the program](/en/studio/manual/installation/#appimage) explains.",
            "On first start the import page opens: drop the file on the window and follow [Restoring a backup](#ripristinare).",
            "Choose the language again in the top bar: it is not part of the backup.",
            "In **Settings** › **Virtual PT (LLM · Ollama)** check the **Base URL**; if you use an **API key (optional)**, type it again and press **Save**: the one stored on the old computer cannot be read here.",
            "Connect the entrance tablets again: turn on **Tablet at the entrance** (this switch is never taken from a backup), install the new [Studio certificate](/en/studio/manual/check-in-and-tablet/#certificato-tablet) on each tablet and connect it from **Connect a device**. Restored devices carry **Reconnect**.",
          ]},
          {"warn": "The new computer has its own certificate for the tablets and usually another network address: until you connect them again, the tablets record no check-ins. Do not delete the old computer's data before you have checked the restore on the new one."},
        ] },
        { id: "atleta-backup", title: "One athlete's backup", blocks: [
          {"p": "One athlete's backup is a `.vtbackup` file with their sessions and settings. It comes from the phone app, or you export it from the program:"},
          {"steps": [
            "Open the athlete and choose **Athlete settings**.",
            "In the **Export backup (Ventora round-trip)** card tick **Protect with passphrase** to encrypt it, and type the **Passphrase**.",
            "Press **Export .vtbackup** and save the file `ventora-training-vault.vtbackup`.",
          ]},
          {"p": "To import it, drop it on the window or choose it in **Import**: the program recognises an athlete's backup and shows the **Import preview** with the **new**, **updated** and **unchanged** sessions. Choose **Existing athlete** (and which one) or **New athlete** (with the **New athlete name**), then **Apply import**: \"… sessions saved.\" On the athlete's page, **Data management** › **Import backup** adds a backup straight to that athlete: \"Add another backup for this athlete (merged by identity, no duplicates).\""},
          {"tip": "Unlike the full backup, an athlete's backup is merged with the data already there: what is already in the program is not duplicated. See also [Updating the data](/en/studio/manual/athletes-and-phone-data/#aggiornare)."},
          {"warn": "An athlete's backup holds neither the studio's data nor the other athletes: for those you need the [full backup](#fare)."},
        ] },
      ],
    },
    {
      id: "problemi", slug: "troubleshooting", title: "Troubleshooting",
      description: "Tables of messages, their causes and remedies.",
      intro: "Look up the message you see, word for word, in the table of its area. When a message is not listed, see [Other problems](#altro).",
      sections: [
        { id: "installazione", title: "Installation", blocks: [
          {"table": {"head": ["What you see", "Cause", "Remedy"], "rows": [
            ["`bash scripts/start.sh` stops while installing packages", "`apt-get` could not run: no network, or no administrator rights", "Check the network; run the script as root or from an account that may use `sudo`."],
            ["The build of the interface stops", "Node.js is missing or older than 20", "Install Node.js 20 or newer and run the script again."],
            ["No window opens", "There is no display (a remote terminal, a server)", "Start it under a virtual display: `xvfb-run bash scripts/start.sh`."],
            ["The data is not where you expected", "`APPDATA` or `XDG_DATA_HOME` is set in the environment", "See [Where the data lives](/en/studio/manual/installation/#dati)."],
          ]}},
        ] },
        { id: "aggiornamenti", title: "Updates", blocks: [
          {"table": {"head": ["Message", "Cause", "Remedy"], "rows": [
            ["I can't check for updates. Check your connection and try again.", "The update server could not be reached", "Check the network, then **Settings** › **Updates** › **Check for updates**."],
            ["The update did not complete: try again.", "The update stopped before the end", "Press **Update now** again; the installed version keeps working meanwhile."],
          ]}},
        ] },
        { id: "import", title: "Import", blocks: [
          {"table": {"head": ["Message", "Cause", "Remedy"], "rows": [
            ["Could not read the selected file.", "The file is damaged, empty, or not an athlete's backup", "Export the backup again from the phone app and import the new file (`.vtbackup`)."],
            ["Nothing happens when you drop a file", "The file was dropped outside the window, or it is a folder", "Drop one file on the window, where \"Drop to import\" appears."],
          ]}},
          {"tip": "Importing the same backup twice changes nothing: what is already in the program is skipped."},
        ] },
        { id: "palestra", title: "The studio", blocks: [
          {"table": {"head": ["Message", "Cause", "Remedy"], "rows": [
            ["It overlaps with another subscription.", "The new subscription covers days of one the member already has", "Use **Renew** **From the end of this subscription**, or choose a later start."],
            ["This subscription has a renewal: cancel the renewal first.", "Only the newest subscription of a chain can be cancelled", "Cancel the renewal, then this one."],
            ["There is an open suspension: close it before renewing.", "The subscription is suspended with no last day", "Press **Resume**, then **Renew**."],
            ["This plan is no longer on sale.", "The plan's **On sale** is off", "Tick **On sale** on the plans page, or sell another plan."],
            ["This tax code is already registered.", "Another member has that tax code", "Search it in the list: the person may already be a member (also among the archived)."],
            ["The member is archived.", "Archived members cannot be sold a plan or booked", "Open the member and press **Restore**."],
            ["The member is already booked for this lesson.", "A second booking of the same person", "Nothing to do: the place is already held."],
            ["The lesson is already over.", "Bookings are for lessons still to come", "Record the attendance instead, in the lesson's panel."],
            ["The room is archived: restore it or pick another.", "The chosen room was archived", "Restore it on **Rooms and instructors** or choose another room."],
          ]}},
        ] },
        { id: "ingressi", title: "Check-in and tablet", blocks: [
          {"table": {"head": ["Message", "Cause", "Remedy"], "rows": [
            ["Code or PIN not recognised.", "The QR was regenerated, or the PIN is wrong", "Send the member the new card (**QR and PIN** on the member's page)."],
            ["Already recorded less than a minute ago.", "The same pass twice in a row", "Nothing to do: the first one counts."],
            ["Entered less than a minute ago: the exit can be recorded after one minute.", "Exit pressed right after the entry", "Wait a minute and press **Check out** again."],
            ["Turn on «Tablet at the entrance» to connect a device.", "The check-in server is off", "Turn on **Tablet at the entrance** in the check-in settings."],
            ["The server did not start on port …: the port is already used by another program. Choose another one below.", "Another program holds the port", "Enter another port (\"From 1024 to 65535.\") and press **Use this port**; connect the tablets again."],
            ["… no local network. Connect the PC to Wi-Fi or a cable: Studio retries on its own every 30 seconds.", "The computer is not on a network", "Connect it; the server starts by itself."],
            ["The connection code has expired.", "The QR of **Connect a device** was not scanned in time", "Press **Connect a device** again."],
            ["The tablet's browser warns about the certificate", "The Studio certificate is not installed on the tablet", "Install it once: on Android, Settings › Security › Encryption & credentials › Install a certificate › CA certificate."],
            ["Reconnect", "The device was restored from a backup", "Connect it again from **Connect a device**."],
          ]}},
        ] },
        { id: "analisi", title: "Analytics", blocks: [
          {"table": {"head": ["Message", "Cause", "Remedy"], "rows": [
            ["Not enough data to project", "The digital twin needs at least four weeks of logged training", "Import the athlete's more recent backups, then open the twin again."],
            ["No recent training", "The athlete has not trained lately", "Move the levers to build a scenario from scratch."],
            ["Not enough history to calibrate on this athlete", "Too few past weeks to measure the twin's error", "The projection still works; its error appears when the history grows."],
            ["No loads recorded yet — enter weights to see tonnage by muscle group.", "The strength sessions have no weights", "Type the loads in the session page."],
            ["The loads could not be saved; your entries are kept.", "The store refused the write", "Try again; the values typed stay on the page."],
            ["No VBT analyses in this athlete's backup.", "The phone app has recorded no velocity analysis", "Record one in the app, then import its backup again."],
          ]}},
        ] },
        { id: "altro", title: "Other problems", blocks: [
          {"table": {"head": ["Message", "Cause", "Remedy"], "rows": [
            ["Something went wrong.", "An unexpected failure", "Try again; if it repeats, write to support."],
            ["Some data is not valid.", "A field holds a value the program does not accept", "Check the fields of the form, dates in particular."],
          ]}},
          {"p": "For anything else, write to support as the help card at the end of the manual explains: the version shown in the top bar, your operating system and the exact message help most."},
        ] },
      ],
    },
  ],
}
