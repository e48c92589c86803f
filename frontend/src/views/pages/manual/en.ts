// The English manual: its labels and its chapters. Texts may carry inline
// markup (`code`, **bold**, [label](address)); titles, descriptions and
// alternative texts are plain.
import { SUPPORT_EMAIL } from '../../../app/buildSettings'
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
      { chapter: "installazione", section: "windows", label: "How do I install the program on Windows?" },
      { chapter: "installazione", section: "appimage", label: "How do I start the AppImage on Linux?" },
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
      description: "Requirements, download and installing on Windows and Linux.",
      intro: "ventora Studio installs like any other program and works offline.",
      sections: [
        { id: "requisiti", title: "Requirements", blocks: [
          {"p": "You need a computer with 64-bit Windows 10 or 11, or 64-bit Linux with a graphical desktop, and at least 500 MB free on disk."},
        ] },
        { id: "scaricare", title: "Downloading the program", blocks: [
          {"p": "Download the package for your system from the [download page](/studio/#download). On Linux choose between the AppImage and the `.deb` package."},
        ] },
        { id: "windows", title: "Installing on Windows", blocks: [
          {"steps": ["Open the downloaded `.exe` file.", "Confirm the Windows prompt and follow the wizard.", "Start **ventora Studio** from the Start menu."]},
        ] },
        { id: "appimage", title: "Linux: AppImage", blocks: [
          {"p": "Make the file executable with `chmod +x` and open it with a double click. The AppImage needs no installation and updates itself."},
        ] },
        { id: "deb", title: "Linux: .deb package", blocks: [
          {"p": "On Debian and Ubuntu install the package with `sudo apt install ./ventora-studio.deb`; the program then appears in the applications menu."},
        ] },
        { id: "dati", title: "Where the data lives", blocks: [
          {"p": "The database lives in the `ventora-studio` folder of the user data: `%APPDATA%` on Windows, `~/.local/share` on Linux. Before moving it, read [Uninstalling](#disinstallare)."},
          {"tip": "The full backup is described in the chapter [Backup](/en/studio/manual/backup-and-new-computer/#fare)."},
        ] },
        { id: "disinstallare", title: "Uninstalling", blocks: [
          {"p": "Uninstall the program from the system settings. The data folder stays in place: delete it by hand to remove everything."},
          {"warn": "Deleting the data folder erases members, subscriptions and sessions for good."},
        ] },
      ],
    },
    {
      id: "primi-passi", slug: "getting-started", title: "Getting started",
      description: "The first import, the window, the settings to check first.",
      intro: "On first start the program is empty and offers to import data.",
      sections: [
        { id: "primo-import", title: "The first import", blocks: [
          {"p": "Drop a `.vtbackup` backup on the window or pick a file on the import page. You can also start from scratch by creating the first member."},
        ] },
        { id: "finestra", title: "The window", blocks: [
          {"p": "The navigation sits on the left: studio, athletes, information; the version and the language are at the top. The content fills the middle."},
          {"img": {"src": "/screenshots/studio-overview.png", "alt": "The ventora Studio window with the overview", "caption": "The daily overview"}},
        ] },
        { id: "impostazioni", title: "Settings to check first", blocks: [
          {"p": "Open **Settings** and check the theme, the regional formats (currency, separators, date) and, on the front-desk computer, the check-in settings."},
        ] },
        { id: "ordine", title: "The order in which to set up the studio", blocks: [
          {"list": ["Rooms and instructors", "Courses and weekly times", "Subscription plans", "Members"]},
        ] },
      ],
    },
    {
      id: "aggiornamenti", slug: "updates", title: "Updates",
      description: "How the program updates itself.",
      intro: "The program looks for new versions by itself.",
      sections: [
        { id: "aggiornamenti", title: "Updating the program", blocks: [
          {"p": "A few seconds after start the program looks for a new version; when there is one, a bar at the top announces it. The release notes are on the [web site](/en/studio/changelog/)."},
        ] },
      ],
    },
    {
      id: "iscritti", slug: "members-and-subscriptions", title: "Members and subscriptions",
      description: "Members, certificates, plans, selling and renewing.",
      intro: "The member's page gathers details, subscriptions, check-ins and the certificate.",
      sections: [
        { id: "concetti", title: "Concepts", blocks: [
          {"p": "A **plan** is a subscription template; a **subscription** is a plan sold to a member, with its own dates and price."},
        ] },
        { id: "piani", title: "Plans", blocks: [
          {"p": "On the Plans page you create plans by duration or by entries, with a price and a colour. A plan in use is not deleted: it is archived."},
        ] },
        { id: "nuovo-iscritto", title: "New member", blocks: [
          {"p": "Press **New member**, fill in the name and contacts and save. The card code is generated by itself."},
        ] },
        { id: "elenco", title: "The member list", blocks: [
          {"p": "The list filters by status and searches by name or card. The colours show active, expiring and expired subscriptions."},
          {"img": {"src": "/screenshots/studio-members.png", "alt": "The member list", "caption": "Members with their subscription status"}},
        ] },
        { id: "scheda", title: "The member's page", blocks: [
          {"p": "The page shows personal details, subscriptions, recent check-ins and the medical certificate, with the actions at hand."},
          {"img": {"src": "/screenshots/studio-member.png", "alt": "A member's page"}},
        ] },
        { id: "certificato", title: "Medical certificate", blocks: [
          {"p": "Record the certificate's expiry date: the program warns when it has expired or is about to."},
        ] },
        { id: "vendere", title: "Selling a subscription", blocks: [
          {"steps": ["Open the member's page.", "Press **Sell** and choose the plan.", "Check the dates and the price and confirm."]},
        ] },
        { id: "rinnovare", title: "Renewing", blocks: [
          {"p": "A renewal starts the day after the current subscription ends, so no days are lost."},
        ] },
        { id: "sospendere", title: "Suspending", blocks: [
          {"p": "A suspension pauses the subscription for a period and moves its end by the same number of days."},
        ] },
        { id: "disdire", title: "Cancelling", blocks: [
          {"p": "Cancelling ends the subscription from the chosen date; what was already paid stays on record."},
        ] },
        { id: "carnet", title: "Entry passes", blocks: [
          {"p": "An entry pass takes off one entry at each recorded check-in, until the entries run out or the pass expires."},
        ] },
        { id: "archiviare", title: "Archiving", blocks: [
          {"p": "A member who no longer comes is archived: they leave the lists but their history stays."},
        ] },
      ],
    },
    {
      id: "agenda", slug: "schedule-and-classes", title: "Schedule and classes",
      description: "Rooms, instructors, courses, weekly times, the agenda and bookings.",
      intro: "The agenda grows out of the courses' weekly times.",
      sections: [
        { id: "sale-istruttori", title: "Rooms and instructors", blocks: [
          {"p": "First create the rooms, with their capacity, and the instructors: the courses use them."},
        ] },
        { id: "corsi", title: "Courses", blocks: [
          {"p": "A course has a name, a colour, a length and a maximum number of participants."},
        ] },
        { id: "orario", title: "Weekly times", blocks: [
          {"p": "Set the recurring days and times of each course: the agenda makes the lessons by itself."},
        ] },
        { id: "agenda-viste", title: "The agenda's views", blocks: [
          {"p": "The agenda shows a day, a week or a month; a click on a lesson opens its panel."},
          {"img": {"src": "/screenshots/studio-schedule.png", "alt": "The weekly agenda", "caption": "A week of lessons"}},
        ] },
        { id: "eventi", title: "Events", blocks: [
          {"p": "An event is a one-off lesson outside the weekly times, for example a workshop."},
        ] },
        { id: "prenotare", title: "Booking", blocks: [
          {"p": "From the lesson panel add members; beyond the capacity they join the waiting list."},
        ] },
        { id: "copia", title: "Copying a week", blocks: [
          {"p": "Copy a week onto the next to repeat events and changes without redoing them."},
        ] },
        { id: "conflitti", title: "Conflicts", blocks: [
          {"p": "The program flags two lessons in the same room or with the same instructor at the same time."},
        ] },
        { id: "storico", title: "Past lessons", blocks: [
          {"p": "Past lessons stay available with their recorded attendance."},
        ] },
      ],
    },
    {
      id: "ingressi", slug: "check-in-and-tablet", title: "Check-in and tablet",
      description: "Desk check-in, QR and PIN, the entrance tablet.",
      intro: "Check-ins are recorded at the desk or from a tablet at the entrance.",
      sections: [
        { id: "reception", title: "At the desk", blocks: [
          {"p": "On the Check-ins page find the member and record the check-in: the program checks the subscription and the certificate."},
        ] },
        { id: "qr-pin", title: "QR and PIN", blocks: [
          {"p": "Every member has a QR code on the card and, when you switch it on, a personal PIN."},
        ] },
        { id: "impostazioni-ingressi", title: "Check-in settings", blocks: [
          {"p": "In **Settings** choose whether to accept the PIN, to mark class attendance and to use the tablet."},
        ] },
        { id: "tablet", title: "Connecting the tablet", blocks: [
          {"steps": ["Switch on the entrance tablet in the settings.", "Press **Pair a tablet** and scan the QR code with the tablet.", "Confirm on the tablet."]},
        ] },
        { id: "certificato-tablet", title: "The tablet's certificate", blocks: [
          {"p": "The connection is encrypted with the program's certificate; install the root certificate on the tablet once."},
        ] },
        { id: "tablet-uso", title: "Using the tablet", blocks: [
          {"p": "The member shows the QR code to the tablet's camera or types the PIN; the result appears at once."},
        ] },
        { id: "dispositivi", title: "Paired devices", blocks: [
          {"p": "The device list shows when each tablet was last seen; a lost one is unpaired from here."},
        ] },
        { id: "presenze", title: "Attendance", blocks: [
          {"p": "With attendance on, a check-in near the time of a booked lesson marks it as attended."},
        ] },
      ],
    },
    {
      id: "report", slug: "overview-and-reports", title: "Overview and reports",
      description: "The daily overview, the trend report and members at risk.",
      intro: "Three pages help you see how the studio is doing.",
      sections: [
        { id: "riepilogo", title: "The overview", blocks: [
          {"p": "The overview shows today's lessons, check-ins, expiring subscriptions and certificates to renew."},
        ] },
        { id: "andamento", title: "The trend report", blocks: [
          {"p": "The trend report compares takings, active members and check-ins month by month."},
          {"img": {"src": "/screenshots/studio-trend.png", "alt": "The trend chart"}},
        ] },
        { id: "a-rischio", title: "Members at risk", blocks: [
          {"p": "Members at risk are those who come less than before or whose subscription ends without a renewal."},
          {"img": {"src": "/screenshots/studio-risk.png", "alt": "The list of members at risk", "caption": "Whom to call first"}},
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
          {"img": {"src": "/screenshots/studio-athlete.png", "alt": "An athlete's page"}},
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
          {"p": "A strength session lists exercises, sets, repetitions and loads."},
        ] },
        { id: "carichi", title: "Loads by hand", blocks: [
          {"p": "A forgotten load is added by hand: it counts in the analysis like the others."},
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
          {"p": "The digital twin sums up the athlete's profile, loads and trends on one page."},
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
      description: "Messages, causes and remedies.",
      intro: "When something goes wrong, look up the message you see here.",
      sections: [
        { id: "installazione", title: "Installation", blocks: [
          {"table": {"head": ["Message", "Cause", "Remedy"], "rows": [["Windows protected your PC", "The file is new to Windows", "Press **More info**, then **Run anyway**"]]}},
        ] },
        { id: "aggiornamenti", title: "Updates", blocks: [
          {"p": "If the update check fails, check the connection or download the new version from the [web site](/studio/#download)."},
        ] },
        { id: "import", title: "Import", blocks: [
          {"p": "An encrypted backup asks for its passphrase; a wrong one changes nothing."},
        ] },
        { id: "palestra", title: "Studio", blocks: [
          {"p": "When a subscription does not show, check the list filters and the archived members."},
        ] },
        { id: "ingressi", title: "Check-ins", blocks: [
          {"p": "When the tablet does not connect, check that the computer and the tablet are on the same network and that the port is free."},
        ] },
        { id: "analisi", title: "Analytics", blocks: [
          {"p": "Empty charts usually mean few sessions: a few weeks of data are needed (and < 3 sessions & no threshold give uncertain estimates)."},
        ] },
        { id: "altro", title: "Other", blocks: [
          {"p": "For any other problem write to support as shown below."},
        ] },
      ],
    },
  ],
}
