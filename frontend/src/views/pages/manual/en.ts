// The English manual: its labels and its chapters. Texts may carry inline
// markup (`code`, **bold**, [label](address)); titles, descriptions and
// alternative texts are plain.
import { COMMUNITY_URL, SUPPORT_EMAIL } from '../../../app/buildSettings'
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
      description: "Athletes, sync, activity files and the athlete–member link.",
      intro: "Athletes arrive from the phone app or from activity files.",
      sections: [
        { id: "come-nasce", title: "How an athlete appears", blocks: [
          {"p": "An athlete appears with the first import of their backup from the capture app."},
        ] },
        { id: "aggiornare", title: "Updating the data", blocks: [
          {"p": "Import a newer backup: new sessions are added, those already there are not duplicated."},
        ] },
        { id: "qr", title: "Syncing with the QR code", blocks: [
          {"p": "The phone app shows a QR code that the program reads with the computer's camera."},
        ] },
        { id: "codice", title: "Syncing with the code", blocks: [
          {"p": "Without a camera, type the short code that the app shows."},
        ] },
        { id: "fit", title: "Activity files", blocks: [
          {"p": "The `.fit` files of watches and bike computers are imported for the chosen athlete."},
        ] },
        { id: "collegamento", title: "Athlete and member", blocks: [
          {"p": "Link an athlete to their member to see training and subscription together."},
        ] },
        { id: "elenco-atleti", title: "The athlete list", blocks: [
          {"p": "The list shows each athlete's last session and readiness."},
          {"img": {"src": "/screenshots/studio-athlete.png", "alt": "The athlete list with three athletes' cards"}},
        ] },
        { id: "impostazioni-atleta", title: "Athlete settings", blocks: [
          {"p": "The athlete's thresholds, heart rates and weight improve the load and zone estimates."},
        ] },
      ],
    },
    {
      id: "allenamenti", slug: "training", title: "Training",
      description: "Cardio, strength, plans, live sessions and video analysis.",
      intro: "Each session opens to show its details.",
      sections: [
        { id: "cardio", title: "Cardio", blocks: [
          {"p": "A cardio session shows distance, time, pace, heart rate and zones."},
        ] },
        { id: "replay", title: "Route replay", blocks: [
          {"p": "The route replays on the map, the position moving along with the charts."},
        ] },
        { id: "forza", title: "Strength", blocks: [
          {"p": "An athlete's **Strength** page sums up the strength work: **Sessions**, **Weekly volume (min)**, **Distinct exercises**, **Total sets**, **Total reps** and **Avg RPE**, the **Muscle group distribution**, the **Loads** (**Tonnage**, **Best est. 1RM**), the trends, the **Recent sessions** and the **Exercises** table."},
          {"p": "A session's page compares **Exercises · planned vs actual** and links to the previous one: \"Compare with previous session →\"."},
        ] },
        { id: "carichi", title: "Loads by hand", blocks: [
          {"p": "The phone app's export may hold no weights; the page then shows the work volume and says \"Enter loads to unlock tonnage and estimated 1RM.\""},
          {"steps": [
            "Open a strength session from **Recent sessions**.",
            "Type the load of each set.",
            "The loads are saved in the program; **Tonnage** and **Best est. 1RM** appear.",
          ]},
          {"warn": "When saving fails the page says \"The loads could not be saved; your entries are kept.\" Try again: nothing typed is lost."},
        ] },
        { id: "piani", title: "Training plans", blocks: [
          {"p": "A plan gathers the weekly sheets to hand to the athlete."},
        ] },
        { id: "live", title: "Live sessions", blocks: [
          {"p": "In a live session the athlete's phone sends data to the computer in real time."},
        ] },
        { id: "misurazioni", title: "Measurements", blocks: [
          {"p": "Weight and girths are recorded over time and shown in a chart."},
        ] },
        { id: "video", title: "Video analysis", blocks: [
          {"p": "A video of the exercise shows the joint angles frame by frame."},
        ] },
      ],
    },
    {
      id: "analisi", slug: "analytics-and-ai-reports", title: "Analytics and AI reports",
      description: "Load, readiness, digital twin and language-model reports.",
      intro: "The analytics turn sessions into trends. The formulas are on the [Calculations](/en/studio/calculations/) page.",
      sections: [
        { id: "carico", title: "Load", blocks: [
          {"p": "The performance chart shows fitness, fatigue and form day by day."},
        ] },
        { id: "readiness", title: "Readiness", blocks: [
          {"p": "Readiness compares the morning heart-rate variability with the athlete's baseline."},
        ] },
        { id: "twin", title: "Digital twin", blocks: [
          {"p": "The **Digital Twin** projects the athlete's **Fitness (CTL)**, **Form (TSB)** and **Reference 1RM** over a **Horizon** of weeks, from the training logged so far. Three modes: **Levers**, **Plan** and **Proposal**."},
          {"list": [
            "**Levers**: **Volume**, **Intensity**, **Strength sessions per week**, **Cardio sessions per week**, **Deload week (−50%)** and **Initial break**; **Reset levers** goes back.",
            "**Data reliability** (**High**, **Medium**, **Low**) says how far the projection can be trusted; **Check calibration** measures its past error.",
          ]},
          {"warn": "\"Not enough data to project\": the twin needs at least four weeks of logged training to have something to work from. Projections are informational estimates, not medical advice."},
        ] },
        { id: "think-center", title: "Riviv Idirud", blocks: [
          {"p": "Riviv Idirud sorts the athletes by urgency and prepares their reports."},
        ] },
        { id: "ollama", title: "The language-model server", blocks: [
          {"p": "Install [Ollama](https://ollama.com) on the computer, pull a model and enter its address in the settings, for example `http://localhost:11434`."},
        ] },
        { id: "report-ai", title: "Generating a report", blocks: [
          {"p": "Choose the athlete and press **Generate**: the text is a draft to read before sharing it."},
        ] },
      ],
    },
    {
      id: "backup", slug: "backup-and-new-computer", title: "Backup and new computer",
      description: "Taking and restoring a backup, moving to a new computer.",
      intro: "A full backup holds everything the program keeps.",
      sections: [
        { id: "fare", title: "Taking a backup", blocks: [
          {"p": "In **Settings** press **Export backup**; with a passphrase the file is encrypted."},
        ] },
        { id: "ripristinare", title: "Restoring", blocks: [
          {"p": "Drop the `.vtbackup` file on the window: the program recognises the kind of backup and asks for confirmation."},
        ] },
        { id: "nuovo-computer", title: "Moving to a new computer", blocks: [
          {"steps": ["Take a full backup on the old computer.", "Install the program on the new one.", "Restore the backup on first start."]},
        ] },
        { id: "atleta-backup", title: "One athlete's backup", blocks: [
          {"p": "A single athlete's backup comes from the phone app and is imported like any other backup."},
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
