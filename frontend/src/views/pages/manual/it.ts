// The Italian manual: its labels and its chapters. Texts may carry inline
// markup (`code`, **bold**, [label](address)); titles, descriptions and
// alternative texts are plain.
import { COMMUNITY_URL, SUPPORT_EMAIL } from '../../../platform/buildSettings'
import type { Manual } from './types'

export const MANUAL_IT: Manual = {
  lang: 'it',
  labels: {
    title: "Manuale",
    intro: "Tutto quello che serve per usare ventora Studio, capitolo per capitolo.",
    pdf: "Scarica il PDF",
    quickTitle: "Domande frequenti",
    onThisPage: "In questa pagina",
    previous: "Precedente",
    next: "Successivo",
    backToIndex: "Indice",
    help: "Serve aiuto?",
    documentTitle: "ventora Studio · Manuale",
    description: "Il manuale d'uso di ventora Studio.",
    chapterWord: "Capitolo",
    coverage: "Questo manuale copre la versione 1.0 del programma.",
    quick: [
      { chapter: "installazione", section: "windows", label: "Posso usare il programma su Windows?" },
      { chapter: "installazione", section: "appimage", label: "Come avvio il programma su Linux?" },
      { chapter: "iscritti", section: "vendere", label: "Come vendo un abbonamento?" },
      { chapter: "ingressi", section: "tablet", label: "Come collego il tablet all'ingresso?" },
      { chapter: "backup", section: "nuovo-computer", label: "Come passo a un nuovo computer?" },
      { chapter: "problemi", label: "Qualcosa non funziona" },
    ],
    helpBody: `Scrivi a [${SUPPORT_EMAIL}](mailto:${SUPPORT_EMAIL}) indicando la versione che vedi nella barra in alto, il sistema operativo e il messaggio esatto.`,
  },
  chapters: [
    {
      id: "installazione", slug: "installazione", title: "Installazione",
      description: "Di cosa ha bisogno il computer, come si prepara e si avvia questa versione, dove stanno i dati, come rimuoverla.",
      intro: "Questa edizione di ventora Studio si compila dai sorgenti su Debian 12 Linux con un solo script, che poi la avvia. Funziona senza rete: i testi, il manuale e le sue immagini sono dentro il programma.",
      sections: [
        { id: "requisiti", title: "Requisiti", blocks: [
          {"list": [
            "Un computer a 64 bit con **Debian 12** e un desktop grafico (la finestra è disegnata da WebKitGTK 4.1).",
            "**Node.js 20** o più recente, per compilare l'interfaccia.",
            "Un account amministratore, oppure `sudo`: lo script di preparazione installa i pacchetti Debian mancanti con `apt-get`.",
            "La rete per la prima preparazione (pacchetti e moduli npm). Dopo, il programma funziona senza rete; la usano solo gli aggiornamenti, i link esterni e il server AI facoltativo.",
          ]},
        ] },
        { id: "scaricare", title: "Procurarsi il programma", blocks: [
          {"p": "Procurati la cartella dei sorgenti del programma (la [pagina di download](/studio/#download) del produttore vi rimanda) e apri un terminale al suo interno. Tutti i comandi che seguono si lanciano da quella cartella."},
        ] },
        { id: "windows", title: "Windows", blocks: [
          {"p": "Questa versione non produce un programma di installazione per Windows: si prepara e si avvia su Debian 12 come descritto in [Linux: avviare il programma](#appimage)."},
          {"tip": "Quando la variabile `APPDATA` è impostata, il programma tiene i dati nella cartella `ventora-studio` al suo interno, come fa un'edizione per Windows: vedi [Dove stanno i dati](#dati)."},
        ] },
        { id: "appimage", title: "Linux: avviare il programma", blocks: [
          {"p": "Un solo comando prepara e avvia il programma su un computer Debian 12 appena installato. Installa i pacchetti Debian e i moduli npm mancanti, compila tutto nella cartella `build/` e apre la finestra:"},
          {"steps": [
            "Apri un terminale nella cartella del programma.",
            "Lancia `bash scripts/start.sh`.",
            "Attendi la compilazione: la prima volta richiede alcuni minuti; gli avvii successivi riusano ciò che è già compilato.",
            "Si apre la finestra di **ventora Studio**, sulla pagina di import.",
          ]},
          {"list": [
            "`bash scripts/start.sh --no-run` prepara e compila senza avviare.",
            "Senza uno schermo, avvialo su uno virtuale: `xvfb-run bash scripts/start.sh`.",
            "`bash scripts/test.sh` prepara ed esegue tutte le prove del programma.",
          ]},
        ] },
        { id: "deb", title: "Linux: i pacchetti Debian", blocks: [
          {"p": "Questa versione non produce un proprio pacchetto `.deb`. Lo script di preparazione installa da Debian ciò che servono alla compilazione e al programma (il compilatore, CMake, WebKitGTK, SQLite, OpenSSL, GStreamer e gli altri) con `apt-get`, tramite `sudo` quando non è lanciato come root."},
          {"warn": "Senza Node.js 20 o più recente l'interfaccia non si può compilare e lo script si ferma."},
        ] },
        { id: "dati", title: "Dove stanno i dati", blocks: [
          {"p": "Il database dello studio è il file `studio.db` nella cartella dati `ventora-studio`:"},
          {"table": {"head": ["Quando", "Cartella dati"], "rows": [
            ["`APPDATA` è impostata", "`ventora-studio` dentro la cartella indicata da `APPDATA` (un valore vuoto indica la cartella di lavoro)"],
            ["`APPDATA` non è impostata ed è impostata `XDG_DATA_HOME`", "`$XDG_DATA_HOME/ventora-studio`"],
            ["nessuna delle due", "`~/.local/share/ventora-studio`"],
          ]}},
          {"p": "La memoria propria della finestra (memoria locale, le copie dei dati degli atleti) sta in `it.ventora.studio.desktop.client/EBWebView` nella stessa cartella dati del sistema. Il programma non scrive file di log: i suoi pochi avvisi vanno al terminale. Prima di rimuovere qualcosa leggi [Disinstallare](#disinstallare)."},
          {"tip": "Copia i dati con regolarità: il capitolo [Backup](/studio/manuale/backup-e-cambio-computer/#fare) spiega come."},
        ] },
        { id: "disinstallare", title: "Disinstallare", blocks: [
          {"p": "Per rimuovere il programma cancella la sua cartella (con `build/` dentro). La cartella dati resta dov'è: cancella a mano `ventora-studio` nella cartella dati per togliere tutto."},
          {"warn": "Cancellare la cartella dati elimina per sempre iscritti, abbonamenti, agenda e dati degli atleti. Fai prima un backup."},
        ] },
      ],
    },
    {
      id: "primi-passi", slug: "primi-passi", title: "Primi passi",
      description: "Il primo import, com'è fatta la finestra, le impostazioni da controllare, l'ordine in cui preparare lo studio.",
      intro: "Al primo avvio il programma non ha dati e apre la pagina di import. Le pagine della palestra funzionano da subito; gli atleti compaiono quando si importano i loro dati.",
      sections: [
        { id: "primo-import", title: "Il primo import", blocks: [
          {"p": "La pagina di import mostra un'area: \"Trascina qui un file .vtbackup\", \"oppure\", \"fai clic per sceglierlo\". Sotto: \"Tutto resta sul tuo dispositivo · nessun caricamento\"."},
          {"steps": [
            "Trascina sulla finestra il backup di un atleta (`.vtbackup`) dall'app del telefono: ovunque nella finestra compare \"Rilascia per importare\".",
            "Oppure fai clic sull'area e scegli il file.",
            "Se il file non si può leggere la pagina dice \"Impossibile leggere il file selezionato.\"",
          ]},
          {"tip": "La palestra non ha bisogno di import: apri **Palestra** › **Iscritti** e crea il primo iscritto."},
        ] },
        { id: "finestra", title: "La finestra", blocks: [
          {"p": "A sinistra c'è la navigazione, a gruppi: **Generale** (Atleti, Riviv Idirud, Importa), **Palestra** (Panoramica, Agenda, Ingressi, Corsi, Iscritti, Piani, Report, Sale e istruttori) e **Info** (Avvertenze, Privacy, La matematica). In fondo ci sono **Manuale** e **Impostazioni**. La barra in alto mostra la versione e il menu della lingua."},
          {"img": {"src": "/screenshots/studio-overview.png", "alt": "La finestra di ventora Studio con la panoramica dello studio", "caption": "La panoramica dello studio: i numeri del giorno, l'agenda di oggi e le scadenze da seguire"}},
          {"p": "La lingua scelta nella barra in alto vale subito per tutta la finestra e resta su questo computer. In italiano il manuale è in italiano; in ogni altra lingua è in inglese."},
          ...(COMMUNITY_URL ? [{"p": "In fondo alla navigazione, **Community** apre il forum della community nel browser del sistema."}] : []),
        ] },
        { id: "impostazioni", title: "Le impostazioni da controllare", blocks: [
          {"p": "Apri **Impostazioni** in fondo alla navigazione:"},
          {"list": [
            "**Aspetto** › **Tema**: **Scuro**, **Chiaro** o **Come il sistema**. \"I colori di tutta la finestra. La scelta resta su questo computer e vale subito.\"",
            "**Formati regionali**: **Simbolo della valuta**, **Posizione del simbolo**, **Separatore dei decimali**, **Separatore delle migliaia**, **Formato della data**, **Orologio** e **Primo giorno della settimana**, con un'**Anteprima**. Premi **Salva i formati**; la pagina conferma \"Formati salvati.\"",
            "**Aggiornamenti**: la versione installata e **Cerca aggiornamenti** (capitolo [Aggiornamenti](/studio/manuale/aggiornamenti/)).",
          ]},
          {"warn": "La valuta è solo un simbolo: nulla viene convertito. Cambiala prima di iniziare a vendere, perché ricevute e report siano coerenti."},
        ] },
        { id: "ordine", title: "L'ordine in cui preparare lo studio", blocks: [
          {"p": "Ogni passo usa ciò che ha creato il precedente:"},
          {"steps": [
            "**Sale e istruttori**: le sale con la capienza, gli istruttori con un telefono.",
            "**Corsi**: ogni corso con sala, istruttore, posti e durata, poi i suoi orari settimanali.",
            "**Piani**: gli abbonamenti in vendita (**A tempo** o **A ingressi**, **Prezzo**, **Durata** o **Ingressi**) e la **Quota di iscrizione predefinita**.",
            "**Iscritti**: le persone, con il certificato medico e un primo abbonamento.",
          ]},
        ] },
      ],
    },
    {
      id: "aggiornamenti", slug: "aggiornamenti", title: "Aggiornamenti",
      description: "Come il programma cerca le nuove versioni e le installa.",
      intro: "Il programma cerca da solo una nuova versione pochi secondi dopo l'avvio, e puoi chiederlo in ogni momento nelle impostazioni.",
      sections: [
        { id: "aggiornamenti", title: "Aggiornare il programma", blocks: [
          {"p": "Quando esiste una nuova versione, una barra in cima alla finestra dice, per esempio, \"È disponibile ventora Studio 1.1.0.\" con **Aggiorna ora**, **Novità** (le note di rilascio sul [sito](/studio/novita/)) e **Chiudi**."},
          {"steps": [
            "Premi **Aggiorna ora**.",
            "La barra mostra \"Scaricamento e installazione della versione 1.1.0: il programma si riavvierà al termine.\"",
            "Il programma si riavvia sulla nuova versione; i tuoi dati non vengono toccati.",
          ]},
          {"p": "In **Impostazioni** › **Aggiornamenti** la pagina mostra \"Versione installata: …\" e il pulsante **Cerca aggiornamenti** (\"Controllo in corso…\" mentre lavora). Se non c'è nulla di nuovo risponde \"Hai già l'ultima versione.\""},
          {"table": {"head": ["Messaggio", "Cosa fare"], "rows": [
            ["Non riesco a cercare gli aggiornamenti. Controlla la connessione e riprova.", "Il server degli aggiornamenti non è raggiungibile: controlla la rete e premi di nuovo **Cerca aggiornamenti**."],
            ["L'aggiornamento non è stato completato: riprova.", "L'aggiornamento si è fermato prima della fine. Premi di nuovo **Aggiorna ora**."],
          ]}},
        ] },
      ],
    },
    {
      id: "iscritti", slug: "iscritti-e-abbonamenti", title: "Iscritti e abbonamenti",
      description: "Iscritti, certificati medici, piani, vendita, rinnovo, sospensione, disdetta, carnet, archiviazione.",
      intro: "Il lavoro quotidiano della reception: le persone che frequentano lo studio, cosa hanno acquistato e fino a quando, e il loro certificato medico. Tutto si trova in **Palestra** › **Iscritti** e **Palestra** › **Piani**.",
      sections: [
        { id: "concetti", title: "I concetti", blocks: [
          {"list": [
            "Un **iscritto** è una persona dello studio, con anagrafica, indirizzo, note e certificato medico.",
            "Un **piano** è ciò che lo studio vende: un abbonamento **A tempo** (tanti giorni o mesi) oppure **A ingressi** (tanti ingressi entro una validità).",
            "Un **abbonamento** è un piano venduto a un iscritto, con inizio, scadenza, prezzo e, alla prima vendita, la quota di iscrizione.",
          ]},
          {"table": {"head": ["Stato", "Significato"], "rows": [
            ["Attivo", "Valido oggi"],
            ["In arrivo", "Inizia in una data successiva"],
            ["Sospeso", "In pausa: i giorni di sospensione si aggiungono alla scadenza"],
            ["Scaduto", "La scadenza è passata"],
            ["Esaurito", "Un carnet senza più ingressi"],
            ["Annullato", "Disdetto prima della scadenza, con un eventuale rimborso"],
          ]}},
        ] },
        { id: "piani", title: "Piani e prezzi", blocks: [
          {"steps": [
            "Apri **Piani** e premi **Nuovo piano**.",
            "Compila **Nome** e **Prezzo**; scegli **A tempo** con la **Durata** in giorni o mesi, oppure **A ingressi** con gli **Ingressi** e la **Validità**.",
            "Lascia spuntato **In vendita** e premi **Salva**: la pagina dice \"Salvato.\"",
          ]},
          {"p": "Nella stessa pagina, **Quota di iscrizione predefinita** è la quota proposta alla prima vendita di un iscritto. Senza piani la pagina dice \"Nessun piano: crea il primo.\""},
          {"tip": "Un piano che non vendi più: togli la spunta a **In vendita**. Gli abbonamenti già venduti lo conservano; una nuova vendita lo rifiuta con \"Questo piano non è più in vendita.\""},
        ] },
        { id: "nuovo-iscritto", title: "Un nuovo iscritto", blocks: [
          {"steps": [
            "In **Iscritti** premi **Nuovo iscritto**.",
            "Compila almeno **Nome** e **Cognome**; gli altri campi (**Data di nascita**, **Codice fiscale**, **Sesso**, **E-mail**, **Telefono**, l'indirizzo e le **Note**) sono facoltativi.",
            "Premi **Salva**: al posto del modulo si apre la scheda dell'iscritto.",
          ]},
          {"warn": "Un codice fiscale può appartenere a un solo iscritto: il secondo viene rifiutato con \"Questo codice fiscale appartiene già a un altro iscritto.\""},
        ] },
        { id: "elenco", title: "L'elenco degli iscritti", blocks: [
          {"p": "L'elenco mostra per ogni iscritto **Nome**, **Abbonamento**, **Scadenza**, **Certificato** e **Telefono**. Il campo di ricerca (\"Cerca per nome, codice fiscale, e-mail o telefono\") lo restringe mentre scrivi; i filtri **Tutti**, **Attivi**, **Sospesi**, **Scaduti** e **Senza abbonamento** scelgono per stato, e **Mostra archiviati** aggiunge gli archiviati."},
          {"img": {"src": "/screenshots/studio-members.png", "alt": "L'elenco degli iscritti con ricerca, filtri e stati", "caption": "L'elenco degli iscritti: stato dell'abbonamento, scadenza e certificato a colpo d'occhio"}},
          {"p": "Un certificato che manca si legge **Mancante**, uno oltre la data **Scaduto**. Se non c'è nessuno da mostrare: \"Nessun iscritto da mostrare.\""},
        ] },
        { id: "scheda", title: "La scheda dell'iscritto", blocks: [
          {"p": "Un clic su un nome apre la scheda: **Piano attuale** con la scadenza, **Certificato medico**, **Anagrafica** e **Indirizzo**, lo **Storico abbonamenti** e gli ultimi passaggi all'ingresso. In alto ci sono **Vendi un piano**, **Modifica** e **Archivia**."},
          {"img": {"src": "/screenshots/studio-member.png", "alt": "La scheda di un iscritto con il piano attuale, il certificato e lo storico", "caption": "La scheda di un iscritto"}},
          {"p": "**Atleta collegato** mostra l'atleta i cui dati di allenamento appartengono a questo iscritto, con **Scollega**; se manca: \"Nessun atleta collegato: collegalo dalla pagina dell'atleta.\""},
        ] },
        { id: "certificato", title: "Il certificato medico", blocks: [
          {"steps": [
            "Nella scheda dell'iscritto premi **Registra certificato**.",
            "Scegli **Non agonistico** o **Agonistico** e la data di scadenza.",
            "Conferma: la pagina dice \"Certificato registrato.\" e mostra \"valido fino al\" con la data.",
          ]},
          {"p": "I certificati che scadono entro 30 giorni, o che mancano, compaiono nella panoramica sotto **Da fare**, con \"Certificato in scadenza il …\" o \"Certificato mancante o scaduto …\"."},
        ] },
        { id: "vendere", title: "Vendere un abbonamento", blocks: [
          {"steps": [
            "Nella scheda dell'iscritto premi **Vendi un piano**.",
            "Scegli il **Piano** e la **Data di inizio**; la finestra mostra il **Prezzo** e la scadenza che ne segue.",
            "Alla prima vendita dell'iscritto viene proposta la **Quota di iscrizione** della pagina dei piani; cambiala se serve.",
            "Premi **Conferma**: l'abbonamento compare nello storico e la pagina dice \"Abbonamento aggiornato.\"",
          ]},
          {"warn": "Due abbonamenti dello stesso iscritto non possono coprire gli stessi giorni: la vendita viene rifiutata con \"Si sovrappone a un altro abbonamento.\" Rinnova, oppure scegli un inizio dopo la scadenza attuale."},
        ] },
        { id: "rinnovare", title: "Rinnovare", blocks: [
          {"p": "Sulla scheda di un abbonamento premi **Rinnova**, scegli il piano e quando parte il rinnovo: **Dalla fine di questo abbonamento** (nessun giorno perso) oppure **Da oggi**. **Nuova scadenza** mostra il risultato; premi **Conferma**."},
          {"table": {"head": ["Messaggio", "Perché"], "rows": [
            ["Questo abbonamento è già stato rinnovato.", "Ha già un rinnovo: rinnova il più recente."],
            ["C'è una sospensione aperta: chiudila prima di rinnovare.", "Premi prima **Riprendi**."],
          ]}},
        ] },
        { id: "sospendere", title: "Sospendere", blocks: [
          {"steps": [
            "Sulla scheda dell'abbonamento premi **Sospendi**.",
            "Indica **Sospeso dal**, se vuoi l'**Ultimo giorno di sospensione** e un **Motivo**.",
            "Premi **Conferma**: la scheda dice **Sospeso**.",
          ]},
          {"p": "Una sospensione senza ultimo giorno resta **aperta**: premi **Riprendi** quando l'iscritto torna. I giorni di sospensione spostano la scadenza; **Fine prevista** conserva quella di prima."},
          {"warn": "Due sospensioni non possono coprire gli stessi giorni (\"Si sovrappone a un'altra sospensione.\"); **Riprendi** senza nulla di aperto risponde \"Non c'è nessuna sospensione aperta.\""},
        ] },
        { id: "disdire", title: "Disdire", blocks: [
          {"p": "**Annulla abbonamento** lo chiude prima del tempo. Inserisci l'eventuale **Rimborso** e conferma: la scheda dice **Annullato** con \"Annullato il\" e il rimborso. I rimborsi compaiono nei report sotto **Rimborsi**."},
          {"warn": "Un abbonamento che ha un rinnovo non si può disdire: \"Questo abbonamento ha un rinnovo: disdici prima il rinnovo.\""},
        ] },
        { id: "carnet", title: "I carnet", blocks: [
          {"p": "Un carnet conta gli ingressi invece dei giorni. Ogni ingresso registrato ne consuma uno; la scheda mostra **Ingressi rimasti** come \"7 di 10\". Senza ingressi è **Esaurito**; finita la validità è **Scaduto**, qualunque cosa resti."},
          {"tip": "L'elenco degli iscritti mostra a colpo d'occhio chi ha un carnet: guarda **Abbonamento** e **Scadenza**; vendi un nuovo carnet quando il vecchio è esaurito."},
        ] },
        { id: "archiviare", title: "Archiviare", blocks: [
          {"p": "Un iscritto che ha lasciato lo studio si archivia con **Archivia**: sparisce dall'elenco (spunta **Mostra archiviati** per vederlo, segnato **Archiviato**) e conserva tutto lo storico. **Ripristina** lo riporta."},
          {"warn": "A un iscritto archiviato non si può vendere un piano né prenotare una lezione: \"L'iscritto è archiviato.\""},
        ] },
      ],
    },
    {
      id: "agenda", slug: "agenda-e-corsi", title: "Agenda e corsi",
      description: "Sale e istruttori, corsi, orari settimanali, l'agenda, eventi, prenotazioni, copia, sovrapposizioni, lezioni passate.",
      intro: "L'agenda raccoglie lezioni, appuntamenti, eventi e promemoria dello studio, e mostra gli abbonamenti e i certificati in scadenza. Le lezioni nascono dai corsi, con una sala, un istruttore e un numero di posti.",
      sections: [
        { id: "sale-istruttori", title: "Sale e istruttori", blocks: [
          {"steps": [
            "Apri **Sale e istruttori**.",
            "In **Sale** premi **Nuova sala**: **Nome**, **Capienza** (vuota vuol dire **Libera**) e **Colore**; **Salva**.",
            "In **Istruttori** premi **Nuovo istruttore**: **Nome**, **Telefono** e **Colore**; **Salva**.",
          ]},
          {"p": "**Archivia** toglie dall'uso una sala o un istruttore e conserva le lezioni passate; **Mostra archiviati** e **Ripristina** li riportano."},
        ] },
        { id: "corsi", title: "I corsi", blocks: [
          {"p": "In **Corsi** premi **Nuovo corso** e compila **Nome**, **Posti**, **Durata (min)**, **Sala**, **Istruttore**, **Colore** e **Descrizione**, poi **Salva** (\"Corso salvato.\"). Sono i valori di partenza di ogni lezione del corso."},
          {"p": "Senza corsi la pagina dice \"Nessun corso: creane uno per mettere le lezioni in agenda.\""},
          {"warn": "Un corso con più posti di quanti ne tiene la sala viene segnalato: \"I posti superano la capienza della sala (…).\" **Salva comunque** lo conserva."},
        ] },
        { id: "orario", title: "Gli orari settimanali", blocks: [
          {"steps": [
            "Sulla scheda del corso premi **Aggiungi orario** (\"Nessun orario in agenda.\" finché non ce n'è uno).",
            "Si apre la finestra dell'evento con titolo, ora e durata del corso: scegli **Inizia il**, l'**Ora** e, in **Ripeti** **Ogni settimana**, i **Giorni della settimana**.",
            "In **Termina** scegli **Mai**, **Il giorno** oppure **Dopo** un numero di **volte**; premi **Salva**.",
          ]},
          {"p": "La scheda elenca poi ogni orario con la sua sala, per esempio \"18:00 · Sala A\"."},
        ] },
        { id: "agenda-viste", title: "Le viste dell'agenda", blocks: [
          {"p": "**Agenda** mostra **Giorno**, **Settimana** o **Mese**; **Oggi**, **Precedente** e **Successivo** si spostano nel tempo, **Scegli dal calendario** salta a una data. I filtri **Tutte le sale** e **Tutti gli istruttori** restringono la vista a una sala o a un istruttore."},
          {"img": {"src": "/screenshots/studio-schedule.png", "alt": "La vista settimanale dell'agenda con le lezioni dei corsi", "caption": "La settimana in agenda: ogni lezione con i posti prenotati"}},
          {"p": "Una lezione mostra i posti prenotati rispetto alla capienza (\"3/12\") e \"+… in attesa\" quando qualcuno aspetta un posto. Un giorno con troppe voci nella vista mensile mostra \"+… altri\"."},
        ] },
        { id: "eventi", title: "Eventi, appuntamenti e promemoria", blocks: [
          {"p": "**Nuovo evento** apre la finestra dell'evento. Il **Tipo** è uno di:"},
          {"table": {"head": ["Tipo", "A cosa serve"], "rows": [
            ["Evento", "Qualunque cosa in calendario"],
            ["Appuntamento", "Un incontro con un iscritto (**Iscritto**, \"Cerca un iscritto\"): **Personal training**, **Lezione di prova**, **Consulenza**"],
            ["Evento in palestra", "Qualcosa per tutto lo studio, come un open day"],
            ["Promemoria", "Un compito da spuntare"],
          ]}},
          {"p": "Ognuno ha **Titolo**, **Inizia il**, **Ora** e **Durata (min)** oppure **Tutto il giorno** con i **Giorni**, una regola **Ripeti** e le **Note**. Modificando una voce che si ripete la finestra chiede \"Questo evento si ripete\": **Solo questo**, **Questo e i successivi** o **Tutti**."},
        ] },
        { id: "prenotare", title: "Prenotare una lezione", blocks: [
          {"steps": [
            "Fai clic su una lezione in agenda: si apre il suo pannello con **Iscritti**, la **Lista d'attesa** e i posti.",
            "In \"Aggiungi un iscritto…\" scrivi un nome e fai clic sull'iscritto.",
            "Il pannello conferma \"Prenotazione aggiunta.\"; a lezione piena: \"Lezione piena: aggiunto in lista d'attesa.\"",
          ]},
          {"warn": "Un iscritto senza abbonamento valido nel giorno della lezione, o con il certificato medico scaduto o mancante, riceve prima un **Attenzione**: \"nessun abbonamento valido nel giorno della lezione\" oppure \"certificato medico scaduto o mancante\". **Prenota comunque** lo prenota, segnato **Forzata**."},
          {"p": "**Disdici** toglie una prenotazione (\"Prenotazione disdetta.\"): il primo in attesa prende il posto e compare nella panoramica sotto **Da avvisare: passati dalla lista d'attesa**, finché non viene segnato **Avvisato**."},
        ] },
        { id: "copia", title: "Copiare gli iscritti da un'altra lezione", blocks: [
          {"p": "Nel pannello di una lezione **Copia iscritti** propone le lezioni dello stesso corso con iscritti, nelle ultime 8 settimane e nelle prossime 2. Scegline una: il risultato dice \"Copiati: … prenotati, … in attesa.\""},
          {"list": [
            "\"Saltati per avvisi:\" elenca chi ha un problema di abbonamento o di certificato; **Copia comunque tutti** prenota anche loro.",
            "\"Già prenotati: …\" e \"Archiviati: …\" restano fuori.",
          ]},
        ] },
        { id: "conflitti", title: "Le sovrapposizioni", blocks: [
          {"p": "Salvando una lezione con la sala o l'istruttore già impegnati compare \"Sala già occupata: …\" o \"Istruttore già impegnato: …\", con **Salva comunque**. **Sovrapposizioni** elenca le voci che si accavallano, per **Sala**, **Istruttore** o **Iscritto**; in agenda hanno un pallino: \"Si sovrappone a un altro impegno\"."},
          {"warn": "Cambiare una serie con prenotazioni dice quante se ne perdono: \"… prenotazioni verranno disdette.\""},
        ] },
        { id: "storico", title: "Le lezioni passate", blocks: [
          {"p": "Una lezione finita dice **Lezione passata**: segna ogni prenotato **Presente** o **Assente**; con le presenze dagli ingressi, chi è passato mostra \"Entrato alle …\"."},
          {"p": "Nella scheda di un iscritto, **Lezioni** elenca le prenotazioni **Prossime** e **Passate** (\"Nessuna lezione prenotata.\" se non ce ne sono)."},
          {"warn": "Si prenotano solo lezioni ancora da fare (\"La lezione è già passata.\"), e una serie con lezioni passate prenotate non si elimina per intero: \"La serie ha lezioni passate con prenotazioni: cancellala da una data in poi.\""},
        ] },
      ],
    },
    {
      id: "ingressi", slug: "ingressi-e-tablet", title: "Ingressi e tablet",
      description: "Ingressi alla reception, QR e PIN, impostazioni degli ingressi, il tablet all'ingresso e il suo certificato, dispositivi, presenze.",
      intro: "Ogni passaggio all'ingresso viene registrato: alla reception in **Palestra** › **Ingressi**, oppure dagli iscritti stessi su un tablet all'ingresso, con il loro QR o PIN.",
      sections: [
        { id: "reception", title: "Alla reception", blocks: [
          {"steps": [
            "Apri **Ingressi**.",
            "Nel campo \"Nome, PIN o QR dell'iscritto, poi Invio\" scrivi un nome, un PIN, oppure leggi il QR dell'iscritto con un lettore; premi Invio.",
            "Il passaggio compare in **Passaggi di oggi** come **Ingresso**, con la provenienza (**Reception**, **QR** o **PIN**), e l'iscritto passa in **Dentro adesso**.",
          ]},
          {"p": "Quando un iscritto esce, premi **Uscita** accanto al nome. **Annulla** toglie un passaggio registrato per errore (\"Annullare il passaggio?\")."},
          {"warn": "Il passaggio si registra anche quando qualcosa non va, con un avviso da gestire alla reception: **Abbonamento non valido** oppure **Certificato scaduto o assente**."},
          {"list": [
            "\"Nessun iscritto trovato.\": nessuno corrisponde a ciò che hai scritto.",
            "\"Già registrato meno di un minuto fa.\": lo stesso passaggio due volte; vale il primo.",
            "\"Entrato meno di un minuto fa: l'uscita si registra dopo un minuto.\"",
          ]},
        ] },
        { id: "qr-pin", title: "QR e PIN", blocks: [
          {"p": "Ogni iscritto ha un QR personale e può avere un PIN di 6 cifre, nella scheda dell'iscritto sotto **QR e PIN**:"},
          {"list": [
            "**Stampa tessera**, **Salva immagine**, **WhatsApp** ed **Email** consegnano la tessera all'iscritto, con il messaggio che la accompagna.",
            "**Cambia PIN** imposta un altro PIN; un PIN già di un altro è rifiutato con \"PIN già usato da un altro iscritto.\"",
            "**Rigenera QR** crea un codice nuovo: il vecchio QR smette di funzionare.",
            "**Ultimi passaggi** elenca gli ultimi ingressi dell'iscritto.",
          ]},
        ] },
        { id: "impostazioni-ingressi", title: "Le impostazioni degli ingressi", blocks: [
          {"p": "In **Impostazioni** › **Ingressi**:"},
          {"table": {"head": ["Impostazione", "Cosa fa"], "rows": [
            ["Accetta il PIN", "Gli iscritti possono entrare digitando il loro PIN di 6 cifre."],
            ["Presenze alle lezioni dagli ingressi", "Chi passa all'ingresso nella finestra della lezione risulta presente, senza segnarlo a mano."],
            ["Tablet all'ingresso", "Un tablet in palestra registra i passaggi con QR e PIN, in rete locale, finché l'app è aperta."],
            ["Porta del server", "Da 1024 a 65535. Cambiala se un altro programma usa già questa."],
          ]}},
          {"warn": "Cambiare la porta fa ripartire il server: l'indirizzo dei tablet cambia, andranno ricollegati tutti da «Collega un dispositivo», e i passaggi ancora in coda su un tablet non arriveranno."},
        ] },
        { id: "tablet", title: "Collegare il tablet", blocks: [
          {"steps": [
            "Accendi **Tablet all'ingresso**: **Indirizzi in rete locale** elenca gli indirizzi del computer.",
            "Premi **Collega un dispositivo**: compaiono un QR e un indirizzo, con \"Il codice scade fra …\".",
            "Inquadra il QR con la fotocamera del tablet, oppure apri l'indirizzo nel suo browser. Se il tablet non ha ancora il certificato di Studio, accetta l'avviso del browser; poi dai un nome al dispositivo.",
            "Il computer conferma \"Nuovo dispositivo collegato: …\".",
          ]},
          {"tip": "Riserva l'indirizzo IP di questo PC nel router (DHCP statico): se l'IP o la porta cambiano, i tablet vanno ricollegati. Se il tablet non si collega, prova gli altri indirizzi sotto \"Il tablet non si collega? Prova un altro indirizzo:\"."},
          {"p": "**Impronta del certificato di Studio**: controlla che sia la stessa che mostra il tablet."},
        ] },
        { id: "certificato-tablet", title: "Il certificato del tablet", blocks: [
          {"p": "Il **Certificato di Studio**: installalo una volta su ogni tablet, così la pagina si apre senza avvisi e funziona anche con Studio spento. Premi **Scarica il certificato di Studio**, oppure aprilo dal tablet, poi:"},
          {"table": {"head": ["Tablet", "Passi"], "rows": [
            ["Android", "Apri il link sul tablet: il certificato si scarica. Poi Impostazioni › Sicurezza › Crittografia e credenziali › Installa un certificato › Certificato CA, e scegli il file."],
            ["iPad", "Apri il link in Safari e tocca «Consenti» per scaricare il profilo. Impostazioni › Profilo scaricato › Installa. Impostazioni › Generali › Info › Attendibilità certificati: attiva «ventora Studio»."],
          ]}},
          {"p": "Il **Certificato del server** si rinnova da solo quando serve, senza toccare i tablet; **Rinnova il certificato del server** lo fa subito. **Rigenera il certificato di Studio** ne crea uno nuovo che i tablet dovranno reinstallare."},
        ] },
        { id: "tablet-uso", title: "Usare il tablet", blocks: [
          {"p": "Il tablet resta all'ingresso con la sua pagina aperta. L'iscritto mostra il QR alla fotocamera o digita il PIN; ogni passaggio accettato compare sul computer in **Passaggi di oggi** con la provenienza **QR** o **PIN**, come un passaggio alla reception."},
          {"warn": "Il tablet registra i passaggi finché il programma è aperto sul computer. Un codice o un PIN sconosciuto viene rifiutato: \"Codice o PIN non riconosciuto.\""},
        ] },
        { id: "dispositivi", title: "I dispositivi collegati", blocks: [
          {"p": "**Dispositivi** elenca i tablet collegati (\"Nessun dispositivo collegato.\" se non ce ne sono), ciascuno con \"Collegato il …\", \"Ultimo contatto: …\" e il suo indirizzo:"},
          {"list": [
            "Un orologio sbagliato: \"L'orologio di … è avanti di … minuti\" o \"indietro di … minuti\": regola l'ora del tablet.",
            "\"… passaggi rifiutati\": passaggi che Studio non ha registrato: codice o PIN non riconosciuto, ora del tablet fuori dai limiti, oppure PIN fermati dopo 60 PIN sbagliati in un'ora.",
            "**Da ricollegare**: ripristinato da un backup: per registrare passaggi va collegato di nuovo.",
            "**Scollega**: \"Il dispositivo non potrà più registrare passaggi finché non lo colleghi di nuovo.\"",
          ]},
        ] },
        { id: "presenze", title: "Le presenze", blocks: [
          {"p": "Con **Presenze alle lezioni dagli ingressi** acceso, un iscritto prenotato a una lezione che passa all'ingresso nella finestra della lezione risulta presente da solo. Altrimenti segna le presenze nel pannello della lezione in agenda."},
          {"tip": "Le presenze alimentano i report: **Assenze** e **Riempimento lezioni** nella tabella **Mese per mese**, **Meno lezioni** tra gli iscritti a rischio."},
        ] },
      ],
    },
    {
      id: "report", slug: "riepilogo-e-report", title: "Riepilogo e report",
      description: "La panoramica del giorno, il report dell'andamento mensile e gli iscritti a rischio.",
      intro: "Tre viste dicono come va lo studio: la panoramica del giorno in **Palestra** › **Panoramica** e le due schede di **Report**.",
      sections: [
        { id: "riepilogo", title: "La panoramica", blocks: [
          {"p": "In alto, sei numeri: **Iscritti attivi**, **In agenda oggi**, **Lezioni oggi**, **Abbonamenti in scadenza**, **Certificati in scadenza** e **A rischio**. Un clic su **A rischio** apre l'elenco degli iscritti a rischio."},
          {"list": [
            "**Oggi**: l'agenda del giorno, con un filtro per tipo (**Tutto** e uno per ogni tipo di voce). Se non c'è nulla: \"Niente in agenda oggi.\" e **Apri l'agenda**.",
            "**Da fare**: gli iscritti da seguire, nei gruppi **Scaduti**, **Oggi**, **Entro 7 giorni** ed **Entro 30 giorni**, ciascuno con il motivo (\"Abbonamento in scadenza il …\", \"Abbonamento scaduto il …\", \"Certificato in scadenza il …\", \"Certificato mancante o scaduto …\") e il telefono. Se non c'è nulla: \"Nessuna scadenza da seguire.\"",
            "**Da avvisare: passati dalla lista d'attesa**: gli iscritti che hanno avuto un posto in una lezione dopo una disdetta e vanno ancora avvisati.",
          ]},
        ] },
        { id: "andamento", title: "Il report dell'andamento", blocks: [
          {"p": "**Report** › **Andamento mensile** mostra gli ultimi **6 mesi**, **12 mesi** o **24 mesi**. I numeri del mese in corso si confrontano con lo stesso giorno del mese precedente (\"rispetto allo stesso giorno del mese precedente\"): **Iscritti attivi**, **Nuovi iscritti**, **Iscritti persi**, **Tasso di rinnovo**, **Venduto** e **Prenotazioni lezioni**."},
          {"img": {"src": "/screenshots/studio-trend.png", "alt": "L'andamento mensile: i numeri del mese e i primi grafici", "caption": "I numeri del mese rispetto al mese precedente, poi iscritti attivi e nuovi e persi"}},
          {"p": "Seguono i grafici (**Iscritti attivi**, **Nuovi e persi**, **Venduto**, **Lezioni**, **Allenamenti**) e la tabella **Mese per mese**, dal mese più recente, con **Attivi**, **Nuovi**, **Rinnovi**, **Scaduti**, **Persi**, **Tasso di rinnovo**, **Venduto**, **Rimborsi**, **Lezioni prenotate**, **Assenze**, **Riempimento lezioni**, **Ingressi** e le altre."},
          {"tip": "**Esporta CSV** salva la tabella in un file per il foglio di calcolo. Senza dati la pagina dice \"Nessun dato per questo periodo.\""},
        ] },
        { id: "a-rischio", title: "Gli iscritti a rischio", blocks: [
          {"p": "**Report** › **Iscritti a rischio** elenca gli iscritti attivi che mostrano un segnale, ciascuno con la fine dell'abbonamento (\"Abbonamento fino al …\") e un'etichetta per segnale:"},
          {"table": {"head": ["Segnale", "Cosa dice l'etichetta"], "rows": [
            ["Meno ingressi", "Ingressi: {recent} negli ultimi 30 giorni, {previous} prima"],
            ["Meno lezioni", "Lezioni: {recent} negli ultimi 30 giorni, {previous} prima"],
            ["Meno allenamenti", "Allenamenti: {recent} negli ultimi 30 giorni, {previous} prima"],
            ["Inattivi", "Nessuna attività da {days} giorni"],
            ["In scadenza", "Scade tra {days} giorni, oppure Scade oggi"],
          ]}},
          {"img": {"src": "/screenshots/studio-risk.png", "alt": "L'elenco degli iscritti a rischio con i loro segnali", "caption": "Chi chiamare per primo: i segnali di ogni iscritto"}},
          {"p": "I pulsanti in alto filtrano per segnale; **Tutti** mostra tutti. Se nessuno è a rischio: \"Nessun iscritto a rischio.\""},
        ] },
      ],
    },
    {
      id: "atleti", slug: "atleti-e-dati", title: "Atleti e dati dal telefono",
      description: "Come nasce e si aggiorna un atleta, la sincronizzazione con il QR o con il codice, i file .fit, il collegamento con l'iscritto, l'elenco e le impostazioni dell'atleta.",
      intro: "Gli atleti arrivano dall'app Ventora del telefono: un backup `.vtbackup` importato, oppure un trasferimento diretto con un QR o un codice. Orologi e dispositivi sportivi aggiungono le loro sedute con i file `.fit`. Tutto resta su questo computer.",
      sections: [
        { id: "come-nasce", title: "Come nasce un atleta", blocks: [
          {"p": "Un atleta nasce quando si importa per la prima volta il suo backup `.vtbackup`, esportato dall'app Ventora del telefono. Il file si legge sul computer: \"Tutto resta sul tuo dispositivo · nessun caricamento\"."},
          {"steps": [
            "Apri **Importa** nella navigazione, oppure premi **Importa backup** nella pagina **Atleti**. La pagina \"Importa backup\" dice \"Carica un export Ventora .vtbackup. Completo o incrementale, in chiaro o cifrato.\"",
            "Trascina il file sull'area \"Trascina qui un file .vtbackup\" o in un punto qualsiasi della finestra (compare \"Rilascia per importare\"); oppure fai clic sull'area, o premi **Sfoglia…**, e scegli il file.",
            "Se il backup è cifrato la pagina dice \"Questo backup è cifrato. Inserisci la passphrase.\": scrivi la passphrase impostata nell'app e premi **Decifra** (o Invio).",
            "L'**Anteprima importazione** conta le sessioni **nuove**, **aggiornate** e **invariate**. Con **Nuovo atleta** controlla il **Nome del nuovo atleta**: il programma propone il nome impostato nell'app.",
            "Premi **Applica importazione**: la pagina dice \"Importazione completata\" e \"… sessioni salvate.\"; **Apri atleta →** apre la sua panoramica.",
          ]},
          {"p": "Subito dopo il programma chiede \"Creare anche la scheda iscritto?\" (\"L'atleta è stato importato. Puoi creare subito la sua scheda in palestra: i due profili resteranno collegati.\"). **Sì, crea iscritto** apre il modulo del nuovo iscritto con nome e cognome presi dal nome dell'atleta (la prima parola è il nome, le altre il cognome); al salvataggio compare \"Iscritto creato e collegato\". **No, grazie** chiude la domanda: il collegamento si può fare più tardi, vedi [Atleta e iscritto](#collegamento)."},
          {"table": {"head": ["Messaggio", "Cosa fare"], "rows": [
            ["Passphrase errata.", "Riscrivi la passphrase impostata nell'app, con le stesse maiuscole e minuscole, e premi di nuovo **Decifra**."],
            ["Versione del formato non supportata.", "Il backup è scritto in una versione del formato che questo programma non legge: controlla gli [aggiornamenti](/studio/manuale/aggiornamenti/)."],
            ["File non valido o danneggiato.", "Il file non è un backup Ventora o è incompleto: esportalo di nuovo dall'app e importa il nuovo file."],
            ["Errore durante il salvataggio dell'importazione.", "L'anteprima resta aperta: premi di nuovo **Applica importazione**. Ciò che è già stato scritto non si duplica."],
          ]}},
          {"tip": "Il backup completo della dashboard (tutti gli atleti, ed eventualmente la palestra) si riconosce da solo e segue un'altra strada: vedi [Ripristinare](/studio/manuale/backup-e-cambio-computer/#ripristinare)."},
        ] },
        { id: "aggiornare", title: "Aggiornare i dati", blocks: [
          {"p": "L'app del telefono esporta backup completi o incrementali. Importarne uno più recente unisce le sessioni per identità: le nuove si aggiungono, quelle cambiate si aggiornano, quelle già presenti restano come sono. Nessuna sessione si duplica."},
          {"list": [
            "Nella panoramica o nelle impostazioni dell'atleta, **Importa backup** sceglie un file e lo importa direttamente in quell'atleta; la pagina dice \"… sessioni salvate.\" Un file cifrato porta alla pagina di import per la passphrase, con l'atleta già fissato.",
            "Nella pagina **Importa**, l'anteprima offre **Atleta esistente** e **Nuovo atleta**: con **Atleta esistente** scegli l'atleta in **Scegli un atleta**; i conteggi si ricalcolano a ogni scelta.",
            "Senza file, direttamente dal telefono: [con il QR](#qr) o [con il codice](#codice).",
          ]},
          {"p": "Oltre alle sessioni, l'import scrive le altre parti che il backup contiene (profilo e impostazioni dell'app, piani, misurazioni, analisi video) al posto di quelle arrivate prima. I carichi inseriti a mano e la mappatura dei gruppi muscolari restano come sono."},
          {"warn": "Nella pagina **Importa**, **Nuovo atleta** con il backup di un atleta già presente non crea un secondo atleta: le sessioni vanno all'atleta del file e il nome scritto diventa il suo nuovo nome. Per aggiornare un atleta scegli **Atleta esistente**."},
        ] },
        { id: "qr", title: "Sincronizzare con il QR", blocks: [
          {"p": "La sincronizzazione porta i dati dal telefono senza passare da un file, dentro un atleta già presente nel programma: il primo arrivo di un atleta passa sempre da un [backup importato](#come-nasce). Computer e telefono devono essere collegati a Internet."},
          {"steps": [
            "Apri **Impostazioni atleta** e, nel riquadro **Gestione dati**, premi **Mostra QR**.",
            "Compare il riquadro **Link rapido** con il QR e \"Inquadra il QR con l'app Ventora: i dati poi si trasferiscono da soli.\"; sotto si legge \"In attesa dell'atleta…\".",
            "Inquadra il QR con l'app Ventora del telefono.",
            "Quando il telefono si collega la pagina dice \"Atleta connesso, trasferimento…\", con una barra di avanzamento.",
            "Finito il trasferimento i dati si importano nell'atleta della pagina: compare \"… sessioni salvate.\" e il riquadro si chiude.",
          ]},
          {"p": "Il QR porta con sé anche la chiave del trasferimento: non c'è nessuna passphrase da scrivere. Il QR cambia da solo ogni minuto; dopo cinque minuti senza collegamento la pagina dice \"Nessun collegamento in tempo. Rigenera il QR.\": premi **Rigenera** per ripartire. **Nascondi QR** chiude il riquadro. Se qualcosa va storto il riquadro mostra uno dei messaggi della [tabella del codice](#codice)."},
          {"tip": "Il QR vale per l'atleta della pagina: i dati inviati da chi lo inquadra vanno a questo atleta. Mostralo solo alla persona giusta."},
        ] },
        { id: "codice", title: "Sincronizzare con il codice", blocks: [
          {"p": "Quando il QR non si può inquadrare, l'app del telefono mostra un codice di sessione da scrivere sul computer."},
          {"steps": [
            "In **Impostazioni atleta** › **Gestione dati** premi **Ricevi via sync**.",
            "Nella finestra \"Ricevi via sync\" scrivi il **Codice sessione** (\"Codice mostrato dall'app\"): lettere e cifre, almeno sei. Spazi e trattini si ignorano, le minuscole diventano maiuscole.",
            "Premi **Connetti**. La finestra dice \"Connessione…\", poi \"Trasferimento…\" con i megabyte ricevuti e la percentuale, poi \"Verifica integrità…\". **Annulla** interrompe il trasferimento.",
            "Scrivi la **Passphrase del backup** (\"La passphrase impostata nell'app\") e premi **Decifra e importa** (\"Importazione…\").",
            "La finestra si chiude e la pagina dice \"… sessioni salvate.\"",
          ]},
          {"p": "Con una passphrase sbagliata (\"Passphrase errata. Riprova.\") basta riscriverla: il trasferimento non si ripete. Esc o × chiudono la finestra."},
          {"table": {"head": ["Messaggio", "Cosa fare"], "rows": [
            ["Nessuna sessione trovata con questo codice.", "Controlla il codice sul telefono: l'app deve essere ancora sulla schermata che lo mostra."],
            ["I dati si sono danneggiati durante il trasferimento. Riprova con un nuovo codice.", "Fai mostrare all'app un nuovo codice e ricomincia."],
            ["Backup troppo grande (oltre 50 MB).", "La sincronizzazione porta al massimo 50 MB: esporta il backup dall'app e importalo con **Importa backup**."],
            ["Trasferimento bloccato: nessun avanzamento. Riprova.", "Controlla la connessione del computer e del telefono e riprova."],
            ["La versione dell'app non è compatibile con la dashboard.", "Aggiorna l'app del telefono o il programma."],
            ["Connessione persa. Riprova con un nuovo codice.", "Il collegamento si è interrotto: ricomincia con un nuovo codice."],
            ["La sessione chiede di ricevere dati: la dashboard può solo ricevere, non inviare.", "Sul telefono scegli di inviare i dati, non di riceverli."],
            ["Importazione non riuscita. Riprova.", "I dati sono arrivati ma non si sono salvati: premi di nuovo **Decifra e importa**."],
          ]}},
        ] },
        { id: "fit", title: "File di attività", blocks: [
          {"p": "I file `.fit` di orologi e dispositivi sportivi aggiungono una seduta cardio all'atleta scelto, una seduta per file."},
          {"steps": [
            "Apri la pagina **Cardio** dell'atleta e premi **Importa dal dispositivo**.",
            "La pagina \"Importa dal dispositivo\" (\"Carica un file di attività .fit da un orologio o un dispositivo sportivo.\") mostra l'area \"Trascina qui un file .fit\": trascinaci il file, oppure fai clic e sceglilo.",
            "L'anteprima mostra sport e modo, data e ora d'inizio, **Distanza**, **Tempo** e **FC** (media/massima), e dice \"Nuova sessione · verrà aggiunta\" oppure \"Sessione già presente · verrà saltata\".",
            "Premi **Importa**: la pagina dice \"Sessione importata\" e **Apri sessione →** apre la seduta. **Annulla** torna alla scelta del file.",
          ]},
          {"p": "Una seduta con la traccia GPS diventa una seduta all'aperto (modo `live`), una senza GPS una seduta su tapis roulant (modo `treadmill`)."},
          {"table": {"head": ["Messaggio", "Cosa fare"], "rows": [
            ["File FIT non valido.", "Il file non è un file FIT o è danneggiato: copialo di nuovo dal dispositivo."],
            ["Nessuna sessione trovata nel file.", "Il file non contiene un'attività: scegli il file dell'allenamento."],
            ["Formato FIT non supportato (intestazione a timestamp compresso).", "Il dispositivo scrive una variante del formato che il programma non legge."],
          ]}},
          {"warn": "Rilascia il file `.fit` sull'area della pagina: rilasciato altrove nella finestra va alla pagina **Importa**, che lo rifiuta con \"File non valido o danneggiato.\" Se il salvataggio non riesce, la pagina resta sull'anteprima e dice \"Non è stato possibile salvare la seduta: riprova.\": premi di nuovo **Importa**."},
        ] },
        { id: "collegamento", title: "Atleta e iscritto", blocks: [
          {"p": "Un atleta (i dati di allenamento dal telefono) e un iscritto (la persona della palestra, con abbonamenti e certificato) sono due schede distinte. Collegate, la scheda dell'iscritto mostra **Atleta collegato** e la panoramica e le impostazioni dell'atleta mostrano il riquadro **Iscritto della palestra**."},
          {"p": "Senza collegamento il riquadro dice \"Questo atleta non è collegato a nessun iscritto.\" e offre due pulsanti:"},
          {"list": [
            "**Crea iscritto** apre il modulo del nuovo iscritto con nome e cognome presi dal nome dell'atleta; al salvataggio compare \"Iscritto creato e collegato\".",
            "**Collega a un iscritto esistente** apre **Cerca iscritti**: scrivi parte del nome e scegli la persona (cognome, nome e codice fiscale). L'elenco mostra solo gli iscritti non archiviati e non ancora collegati, i primi 20; se non ce n'è nessuno: \"Nessun iscritto non collegato trovato.\" **Annulla** torna indietro.",
          ]},
          {"p": "Collegato, il riquadro mostra **Collegato a** con il nome dell'iscritto (un clic apre la sua scheda) e **Rimuovi collegamento**. Nella scheda dell'iscritto **Scollega** toglie lo stesso collegamento."},
          {"tip": "Un atleta si collega a un solo iscritto: un secondo collegamento viene rifiutato con \"Questo atleta è già collegato a un altro iscritto.\" Se l'atleta viene eliminato, la scheda dell'iscritto dice \"L'atleta collegato non esiste più.\" e **Scollega** toglie il collegamento rimasto."},
        ] },
        { id: "elenco-atleti", title: "Elenco degli atleti", blocks: [
          {"p": "**Atleti**, la prima voce della navigazione, apre l'elenco: in alto \"I tuoi atleti, a colpo d'occhio\" con i totali **Atleti**, **Sessioni** e **Distanza totale** e i pulsanti **Importa backup** e **Apri Riviv Idirud**. Sotto c'è una scheda per ogni atleta, a pagine di 12 (\"Pagina 1 di 2\", **Indietro** e **Avanti**):"},
          {"list": [
            "il nome, le sessioni e la loro divisione in Forza e Cardio;",
            "**Fitness** e **Forma**, le cifre del carico (capitolo [Analisi](/studio/manuale/analisi-e-report-ai/#carico));",
            "**Distanza** e **Tempo** delle sedute cardio.",
          ]},
          {"p": "Il campo \"Cerca atleti…\" filtra per nome; se nessuno corrisponde: \"Nessun atleta corrisponde a “…”.\" Senza atleti la pagina dice \"Ancora nessun atleta\" e offre **Importa un backup**."},
          {"img": {"src": "/screenshots/studio-athlete.png", "alt": "L'elenco degli atleti con le schede di tre atleti", "caption": "L'elenco degli atleti: ogni scheda mostra fitness, forma, distanza e tempo"}},
          {"p": "Un clic su una scheda apre la **Panoramica** dell'atleta: **Importa backup** e **Impostazioni** in alto, il riquadro **Iscritto della palestra**, i numeri **Sessioni**, **Distanza**, **Tempo** e **Calorie**, i grafici **Forma (fitness · fatica · forma)** con l'ACWR, **Carico settimanale**, **Per sport (distanza)**, **Andamento VO2max**, **Peso corporeo** e **Tonnellaggio per gruppo muscolare** (\"Dati insufficienti\" quando mancano i dati), l'attività per settimana e il calendario del mese, i collegamenti a **Cardio**, **Forza**, **Carico, forma e prontezza** e **Analisi video**, e le **Sessioni recenti**."},
          {"p": "Nella navigazione il gruppo **Atleti** elenca gli atleti: un clic sul nome apre le sue pagine, **Panoramica**, **Cardio**, **Forza**, **Live**, **Prontezza**, **Gemello digitale**, **Misurazioni**, **Analisi video** e **Impostazioni atleta**."},
        ] },
        { id: "impostazioni-atleta", title: "Impostazioni dell'atleta", blocks: [
          {"p": "**Impostazioni atleta** nella navigazione, o **Impostazioni** nella panoramica, apre la pagina \"Impostazioni — \" seguito dal nome dell'atleta:"},
          {"table": {"head": ["Riquadro", "A cosa serve"], "rows": [
            ["**Nome**", "Il nome mostrato ovunque nel programma; si salva quando lasci il campo. Un campo vuoto torna al nome di prima."],
            ["**Iscritto della palestra**", "Il collegamento con l'iscritto: vedi [Atleta e iscritto](#collegamento)."],
            ["**Esporta backup (andata e ritorno Ventora)**", "**Esporta .vtbackup** scarica il backup dell'atleta (\"Generazione…\" mentre lavora). Con **Proteggi con passphrase** il file è cifrato con la **Passphrase** che scrivi. Vedi [Il backup di un atleta](/studio/manuale/backup-e-cambio-computer/#atleta-backup)."],
            ["**Gestione dati**", "**Importa backup**, **Ricevi via sync** e **Mostra QR**: \"Aggiungi un altro backup per questo atleta (unito per identità, senza duplicati).\" Vedi [Aggiornare i dati](#aggiornare)."],
            ["**Profilo fisiologico**", "**Età**, **Sesso**, **Peso** e **Altezza** \"Dal backup Ventora.\": si leggono qui e si cambiano nell'app."],
            ["**Ancore (soglie)**", "Le soglie dell'atleta, qui sotto."],
            ["**Mappatura gruppi muscolari**", "Il gruppo muscolare di ogni esercizio, qui sotto."],
            ["**Elimina atleta**", "\"Rimuovi definitivamente questo atleta e tutti i suoi dati.\""],
          ]}},
          {"p": "Le ancore sono \"Stimate dai dati; modificabili. Sbloccano le metriche avanzate.\" Ognuna ha accanto l'etichetta **auto** (la stima) o **manuale** (il valore scritto):"},
          {"table": {"head": ["Ancora", "Stima automatica"], "rows": [
            ["**FC max (bpm)**", "La frequenza cardiaca più alta delle sedute cardio."],
            ["**FC a riposo (bpm)**", "Nessuna: resta vuota finché non la scrivi."],
            ["**LTHR (bpm)**", "La frequenza cardiaca media dei 20 minuti più veloci di una corsa."],
            ["**Passo di soglia (s/km)**", "Il passo di quei 20 minuti, in secondi al chilometro (270 vuol dire 4:30 al km)."],
          ]}},
          {"list": [
            "Scrivi un numero e lascia il campo: l'ancora diventa **manuale**. Un testo che non è un numero viene ignorato.",
            "Svuota il campo, oppure premi **ristima**: torna la stima, con l'etichetta **auto**.",
            "La FC max dà le zone cardiache e il carico delle sedute cardio: vedi [Cardio](/studio/manuale/allenamenti/#cardio).",
          ]},
          {"p": "**Mappatura gruppi muscolari** (\"Correggi la classificazione automatica degli esercizi.\") ha una riga per ogni esercizio di forza dell'atleta, 15 per pagina (**Precedente** e **Successiva**). Scegli il **Gruppo muscolare** tra `gambe`, `petto`, `schiena`, `spalle`, `bicipiti`, `tricipiti`, `core`, `full-body` e `non-classificato`: la scelta si salva subito e vale per le distribuzioni e i tonnellaggi per gruppo."},
          {"steps": [
            "Premi **Elimina atleta**.",
            "La pagina chiede \"Eliminare questo atleta?\": \"Vengono rimossi definitivamente l'atleta e tutte le sue sessioni e i suoi dati. L'operazione non si può annullare.\"",
            "Premi **Elimina definitivamente** (o **Annulla**): compare \"Atleta eliminato.\" e si torna all'elenco degli atleti.",
          ]},
          {"warn": "L'eliminazione non si annulla: se i dati potrebbero servire, esporta prima il backup dell'atleta. Se non riesce la pagina dice \"Non è stato possibile eliminare l'atleta: in questa pagina non è cambiato nulla, riprova.\""},
        ] },
      ],
    },
    {
      id: "allenamenti", slug: "allenamenti", title: "Allenamenti",
      description: "Sedute cardio e replay del percorso, forza e carichi a mano, piani di allenamento, sessioni dal vivo, misurazioni e analisi video.",
      intro: "Le pagine di un atleta nella navigazione: **Cardio**, **Forza**, **Live**, **Misurazioni** e **Analisi video**. Le sedute arrivano dall'app del telefono e dai file `.fit`; un clic su una seduta ne apre i dettagli.",
      sections: [
        { id: "cardio", title: "Cardio", blocks: [
          {"p": "La pagina **Cardio** ha due schede, **Sessioni** e **Piani** (vedi [Piani di allenamento](#piani)). In **Sessioni** ci sono i filtri per modo (**Tutte**, **All'aperto**, **Tapis roulant**) e per sport (**Tutti**, **Corsa**, **Camminata**), i numeri **Sessioni**, **Distanza**, **Tempo** e **Passo medio**, i grafici **Distanza nel tempo** e **Passo medio** e l'elenco delle sedute, a pagine di 20. **Importa dal dispositivo** aggiunge un file `.fit` ([File di attività](/studio/manuale/atleti-e-dati/#fit))."},
          {"p": "Senza sedute la pagina dice \"Ancora nessuna sessione cardio.\"; con filtri che non trovano nulla, \"Nessuna sessione corrisponde a questi filtri\"."},
          {"p": "Un clic su una seduta apre la sua pagina:"},
          {"list": [
            "il titolo con sport e distanza, e **Tempo**, **Passo medio**, **FC media** e **Cadenza**;",
            "con il GPS, la mappa del percorso colorata per andatura (**Camminata lenta**, **Camminata veloce**, **Corsa lenta**, **Corsa veloce**) e il pulsante **Replay cinematico** ([Rivedere il percorso](#replay));",
            "i grafici **Frequenza cardiaca** (con **FC misurata** o **FC stimata**), **Velocità (km/h)** e **Cadenza**, e quando ci sono i dati **Altitudine (m)** e **Recupero FC**;",
            "**Parziali per km**, con **Km**, **Passo** e **Tempo** di ogni chilometro;",
            "**Analisi avanzata**: la barra delle zone cardiache da Z1 a Z5 con la quota di tempo in ognuna, e GAP, NGP, EF, **Disaccoppiamento**, TRIMP e **Carico**.",
          ]},
          {"p": "Le zone vanno dal 50 al 100% della FC max, a passi del 10%. Il link \"←\" con la data della seduta torna alla pagina di prima. Come si calcolano i numeri lo spiega la pagina **Info** › **La matematica**."},
          {"tip": "Senza FC max la pagina dice \"Imposta la FC massima nelle impostazioni per le zone cardiache e il carico.\": il link porta alle [impostazioni dell'atleta](/studio/manuale/atleti-e-dati/#impostazioni-atleta), dove si scrive nelle ancore."},
        ] },
        { id: "replay", title: "Rivedere il percorso", blocks: [
          {"p": "**Replay cinematico**, sulla mappa di una seduta con il GPS, apre a tutto schermo il \"Replay cinematico\": il percorso si disegna sulla mappa insieme a distanza, tempo e passo, con le pause tolte e una sosta di un secondo a ogni chilometro. Il replay parte da solo."},
          {"list": [
            "▶ avvia, ⏸ mette in pausa, ⟲ torna all'inizio.",
            "**15s**, **30s** e **60s** scelgono quanto dura il replay (più un secondo per ogni chilometro).",
            "**● Registra** registra il replay come video; durante la registrazione si legge \"● REC…\" con la percentuale. Alla fine **Condividi / Scarica** passa il video alla condivisione del sistema o lo scarica, con un nome come `replay-run-20261216.mp4`.",
            "✕ o Esc chiudono il replay.",
          ]},
          {"p": "Se la finestra non sa registrare video, al posto di **● Registra** compare \"Registrazione non supportata da questo browser\"."},
          {"tip": "Lo sfondo della mappa, nella seduta e nel replay, si scarica da Internet: senza rete il percorso si disegna senza mappa."},
        ] },
        { id: "forza", title: "Forza", blocks: [
          {"p": "La pagina **Forza** ha le schede **Sessioni** e **Piani**. In **Sessioni** riassume il lavoro di forza dell'atleta:"},
          {"list": [
            "**Sessioni**, **Volume settimanale (min)**, **Esercizi distinti** e **Serie totali**;",
            "la **Distribuzione per gruppo muscolare**;",
            "il riquadro **Carichi**: **Tonnellaggio** in quintali (q, 100 kg), **Miglior 1RM stimato**, **Serie totali**, **Ripetizioni totali** e **RPE medio**;",
            "i grafici **Tonnellaggio nel tempo** (senza carichi **Volume di lavoro nel tempo**) e **Tonnellaggio per gruppo muscolare**;",
            "le **Sessioni recenti** e la tabella **Esercizi**, con **Esercizio**, **Gruppo**, **Sessioni**, **Serie** e **Andamento lavoro**.",
          ]},
          {"p": "Un clic su un esercizio mostra i suoi andamenti: **Tempo di lavoro per sessione (s)**, **Serie per sessione** e, con i carichi, **1RM stimato (kg)**; senza carichi: \"Inserisci i carichi nelle sessioni per vedere l'andamento dell'1RM.\" **← Forza** torna indietro."},
          {"p": "La pagina di una sessione mostra **Durata attiva**, **TUT (lavoro)**, **Densità lavoro:recupero**, **Completamento**, **Tonnellaggio (q)** e **Calorie**, la **Cronologia della sessione**, la tabella **Esercizi · previsto vs effettivo**, la distribuzione per gruppo, la **Frequenza cardiaca** (**FC misurata**, **FC stimata** o \"Nessun dato di frequenza cardiaca\") e i [carichi a mano](#carichi)."},
          {"p": "Se l'atleta ha fatto lo stesso allenamento in precedenza, \"Confronta con la sessione precedente →\" apre il **Confronto sessioni**: A è la precedente e B questa, con la **Differenza (B − A)** di **Lavoro**, **Densità lavoro:recupero** e **Completamento** e, **Per esercizio**, **Serie A**, **Serie B** e **Δ lavoro**."},
        ] },
        { id: "carichi", title: "Carichi a mano", blocks: [
          {"p": "L'export dell'app del telefono può non contenere i pesi. La pagina **Forza** dice allora \"I pesi non sono ancora nell'export di Ventora — mostro il volume di lavoro (serie · ripetizioni · RPE).\" e la pagina della sessione \"Inserisci i carichi per sbloccare tonnellaggio e 1RM stimato.\""},
          {"steps": [
            "Apri una sessione di forza da **Sessioni recenti**.",
            "Nel riquadro **Carichi (inserimento manuale)** ogni riga è un esercizio, con il numero delle sue serie (×3) e il gruppo muscolare. Scrivi il **Peso (kg)** e, se diverse da quelle previste (in grigio nel campo), le **Rip. effettive**.",
            "La colonna **1RM stimato** si aggiorna mentre scrivi.",
            "Premi **Salva carichi**: accanto al titolo compare per un momento \"Salvato\", e **Tonnellaggio (q)**, **Miglior 1RM stimato** e i grafici del tonnellaggio tengono conto dei carichi.",
          ]},
          {"p": "L'1RM stimato è la media delle formule di Epley e Brzycki, per ripetizioni da 1 a 36. I carichi restano nel programma anche quando arriva un backup più recente dell'atleta."},
          {"warn": "Se il salvataggio non riesce la pagina dice \"Non è stato possibile salvare i carichi; i valori inseriti restano.\" Riprova: nulla di ciò che hai scritto va perso."},
        ] },
        { id: "piani", title: "Piani di allenamento", blocks: [
          {"p": "La scheda **Piani** delle pagine **Cardio** e **Forza** raccoglie i piani di allenamento dell'atleta arrivati con il suo backup: il **Piano attivo**, quello che l'atleta segue nell'app, e i piani dell'**Utente**. Ogni piano mostra il numero di esercizi (o di passi) e la durata stimata in minuti. Senza piani la scheda dice \"Nessun piano importato.\""},
          {"list": [
            "**+ Nuovo piano** apre l'editor su un piano vuoto, che si aggiunge all'elenco quando premi **Salva**.",
            "**Modifica** apre l'editor del piano; **Duplica** ne crea una copia e la apre.",
            "**Elimina** chiede \"Eliminare questo piano?\" (\"L'operazione non si può annullare.\"). Il piano attivo non si elimina.",
          ]},
          {"p": "L'editor di forza ha **Nome del piano**, **HIIT** e **Preparazione (s)** (solo nei piani dell'utente), poi i blocchi, ognuno con **Nome del blocco**, **Giri** e gli esercizi: **Esercizio**, **Serie**, **Ripetizioni**, **Lavoro (s)** e **Recupero (s)**, e nei piani dell'utente anche **Carico (kg)** e **Note**. **+ Aggiungi esercizio**, **Rimuovi**, **+ Aggiungi blocco** e **Rimuovi blocco** cambiano la struttura; la maniglia ⠿ trascina blocchi ed esercizi in un altro ordine."},
          {"p": "L'editor cardio ha **Nome del piano** e **Descrizione** (nei piani dell'utente), poi i passi con **Durata (s)**, **Velocità (km/h)** e **Pendenza (%)**, **Duplica passo**, **Rimuovi passo** e **+ Aggiungi passo**. Le parti che l'editor non sa modificare restano intatte: \"… blocchi non modificabili conservati.\""},
          {"p": "**Salva** conferma con \"Piano salvato\"; **Annulla** o ✕ chiudono senza salvare."},
          {"warn": "I piani modificati restano in questo programma e partono con il backup dell'atleta (**Esporta .vtbackup** nelle [impostazioni dell'atleta](/studio/manuale/atleti-e-dati/#impostazioni-atleta)). Un backup importato dopo, se contiene piani, sostituisce quelli del programma con i suoi."},
        ] },
        { id: "live", title: "Sessioni dal vivo", blocks: [
          {"p": "Durante un allenamento l'atleta può trasmettere la seduta dall'app: il coach la segue dal computer in tempo reale, sente l'atleta e può parlargli. Servono Internet e, per parlare, un microfono."},
          {"steps": [
            "Apri la pagina **Live** dell'atleta: \"Sessione dal vivo\".",
            "Scrivi nel campo \"CODICE STANZA\" il codice che l'atleta ha condiviso (lettere e cifre, almeno sei) e premi **Osserva**.",
            "La barra in alto mostra l'atleta, il tipo di seduta (**FORZA**, **TAPIS ROULANT** o **ALL'APERTO**), lo stato (**Connessione…**, **In attesa**, **In diretta**, **Terminata**), il tempo trascorso e le calorie.",
            "Finché l'atleta non parte la pagina dice \"In attesa che l'atleta avvii la sessione…\", poi \"Connesso. In attesa dei dati dal vivo…\".",
          ]},
          {"list": [
            "Cardio: km/h, **Pendenza** (sul tapis roulant), HR, **Cadenza**, km, **Passo medio** e, all'aperto, D+ m e la mappa della traccia; sotto, i grafici.",
            "Forza: l'**Esercizio attuale** con il passo, **Lavoro** o **Recupero** con il tempo, **Serie**, **Ripetizioni**, **Carico** e lo sforzo (RPE); poi **Tempo**, kcal, HR e **Allenamento**, il grafico della frequenza cardiaca e l'**Avanzamento** dei passi.",
            "\"Atleta in pausa\" compare quando l'atleta mette in pausa.",
          ]},
          {"p": "Il microfono del computer parte spento: **Attiva microfono** lo accende, **Disattiva microfono** lo spegne; \"Sta parlando\" compare quando parla l'atleta. Senza microfono, o se il sistema lo nega, il pulsante dice **Niente audio**. **Interrompi** lascia la sessione, come uscire dalla pagina. A fine seduta: \"Sessione terminata. Il resoconto completo arriverà con la prossima sincronizzazione.\""},
          {"warn": "La sessione dal vivo non salva nulla: la seduta entra nel programma con il prossimo backup o la prossima [sincronizzazione](/studio/manuale/atleti-e-dati/#qr). Se il collegamento non riesce la pagina dice \"Connessione non riuscita. Controlla il codice e che l'atleta sia in diretta.\""},
        ] },
        { id: "misurazioni", title: "Misurazioni", blocks: [
          {"p": "**Misurazioni** mostra le misure che l'atleta registra nell'app e che arrivano con il suo backup: qui si guardano, non si inseriscono. Ogni riquadro mostra l'ultimo valore, la differenza dalla misura precedente e una piccola linea dell'andamento; un clic lo apre con il grafico e la tabella, dalla misura più recente."},
          {"table": {"head": ["Riquadro", "Contenuto", "Senza dati"], "rows": [
            ["**Peso**", "**Andamento del peso**; **Data** e **Peso (kg)**", "Nessuna misura del peso"],
            ["**Circonferenze**", "Scegli il **Punto** (Collo, Spalle, Torace, Vita, Addome, Fianchi, Bicipite, Avambraccio, Coscia e Polpaccio sx e dx); **Andamento della circonferenza**, **Data** e **cm**", "Nessuna misura delle circonferenze"],
            ["**HRV**", "**Andamento RMSSD**; **Data** e **RMSSD (ms)**", "Nessun dato HRV"],
            ["**Test di recupero FC**", "**Andamento HRR**; **Data**, **HRR60 (bpm)** e **HRR120 (bpm)**", "Nessun test di recupero"],
          ]}},
          {"p": "La prontezza del mattino, costruita sull'HRV, è nel capitolo [Analisi](/studio/manuale/analisi-e-report-ai/#readiness)."},
        ] },
        { id: "video", title: "Analisi video", blocks: [
          {"p": "**Analisi video** mostra le analisi che l'app del telefono ha fatto sui video degli esercizi, arrivate con il backup dell'atleta: il programma non analizza video da sé. Ha due schede, **VBT** e **Controllo tecnica**."},
          {"p": "**VBT** (senza dati: \"Nessuna analisi VBT nel backup di questo atleta.\") elenca le **Analisi** con **Esercizio**, **Data**, **Carico**, avgMCV, 1RM e **Perdita vel.**. Un clic su una riga ne mostra il **Dettaglio**: **Carico**, avgMCV, **Picco**, **Zona**, **1RM stimato**, %1RM e **Perdita vel.**, la **Velocità per ripetizione** e la **Traiettoria del bilanciere**; \"⚠ affidabilità bassa\" segnala un'analisi poco sicura. Per lo stesso esercizio seguono il **Profilo carico-velocità** (carico in kg e velocità in m/s, con la retta che li lega) e l'**Andamento 1RM stimato**."},
          {"table": {"head": ["avgMCV", "Zona"], "rows": [
            ["oltre 1,3 m/s", "`starting-strength`"],
            ["da 1,0 a 1,3 m/s", "`speed-strength`"],
            ["da 0,75 a 1,0 m/s", "`strength-speed`"],
            ["da 0,5 a 0,75 m/s", "`accelerative`"],
            ["sotto 0,5 m/s", "`max-strength`"],
          ]}},
          {"p": "**Controllo tecnica** (senza dati: \"Nessuna sessione di controllo tecnica nel backup di questo atleta.\") riassume gli **Esercizi** con **Sessioni**, **Tecnica media**, **Migliore**, **Ripetizioni** e **Ultima**. L'**Ultima sessione** mostra il punteggio da 0 a 100 in un anello colorato, le ripetizioni e la durata (per un esercizio di tenuta: la durata, la quota di buona tecnica, i cedimenti e la deviazione della linea del corpo) e gli **Errori per tipo**. Un clic su un esercizio ne mostra l'**Andamento del punteggio tecnico**."},
          {"tip": "Come si calcolano gli angoli delle articolazioni, la velocità e l'1RM stimato lo spiega la pagina **Info** › **La matematica**."},
        ] },
      ],
    },
    {
      id: "analisi", slug: "analisi-e-report-ai", title: "Analisi e report AI",
      description: "Carico e forma, prontezza, gemello digitale, Riviv Idirud, il server del modello linguistico e i report scritti.",
      intro: "Le analisi trasformano le sedute degli atleti in tendenze: carico, forma, prontezza e proiezioni. Tutto si calcola su questo computer; solo i report scritti usano un server del modello linguistico, scelto da te. Le formule sono nella pagina **Calcoli** (**Info** › **La matematica**). Ogni numero è una stima, non un consiglio medico.",
      sections: [
        { id: "carico", title: "Carico e forma", blocks: [
          {"p": "Apri un atleta e scegli **Prontezza** nella navigazione, oppure la scheda **Carico, forma e prontezza** della sua panoramica. La pagina si intitola **Carico, forma e record**; **← Panoramica** torna indietro. Quattro riquadri riassumono l'ultimo giorno:"},
          {"table": {"head": ["Riquadro", "Cosa dice"], "rows": [
            ["**Fitness (CTL)**", "Il carico cronico: la media del carico giornaliero con una costante di 42 giorni. Cresce piano con l'allenamento costante."],
            ["**Fatica (ATL)**", "Il carico acuto: la stessa media con una costante di 7 giorni. Sale e scende in fretta."],
            ["**Forma (TSB)**", "Fitness meno fatica del giorno prima: sotto zero l'atleta accumula fatica, sopra zero è riposato."],
            ["**ACWR**", "Il carico cardio degli ultimi 7 giorni rispetto alla media settimanale degli ultimi 28. Verde tra 0,8 e 1,3, ambra fuori da questa fascia; \"–\" quando non si può calcolare."],
          ]}},
          {"p": "Sotto, il grafico con le linee **Fitness**, **Fatica** e **Forma** giorno per giorno; senza sedute la pagina dice \"Ancora nessun dato di carico.\" Seguono:"},
          {"list": [
            "**Andamento del VO2max stimato**, dalle corse. Senza corse adatte: \"Servono corse con distanza e tempo per stimare il VO2max.\"",
            "**Record**: la **Miglior prestazione** su 1 km, 1 miglio, 5 km e 10 km (**Tempo**, **Passo**, **Data**), poi **La più lunga (tempo)** e **La più lunga (distanza)**, con sport e giorno.",
          ]},
          {"tip": "Riquadri e grafico seguono il **Metodo** scelto in cima alla pagina (vedi [Prontezza](#readiness)): con **Carico (cardio + forza)** contano anche le sedute di forza, con gli altri metodi solo quelle cardio."},
        ] },
        { id: "readiness", title: "Prontezza", blocks: [
          {"p": "In cima alla stessa pagina, **Metodo** offre tre modi di stimare quanto l'atleta è pronto ad allenarsi: **HRV**, **Carico (cardio + forza)** e **Carico (solo cardio)**. Un metodo senza dati è spento. All'apertura il programma sceglie da solo:"},
          {"steps": [
            "**HRV**, se c'è la misura di oggi e la base dei 7 giorni precedenti è completa;",
            "altrimenti **Carico (cardio + forza)**, se l'atleta ha sedute di forza;",
            "altrimenti **Carico (solo cardio)**.",
          ]},
          {"p": "Il riquadro mostra \"Readiness · \" seguito dal metodo, il livello e una riga di dettaglio (con il carico, il TSB; con HRV, lo `z` dell'ultima misura, il suo RMSSD e la media della base in ms). Con un metodo di carico accanto ai pulsanti compare \"Stimata dal carico di allenamento — HRV non disponibile.\""},
          {"table": {"head": ["Livello", "Con HRV", "Con il carico"], "rows": [
            ["**Pronto**", "`z` da −0,5 in su", "TSB da −10 in su"],
            ["**Attenzione**", "`z` da −1 a −0,5", "TSB da −20 a −10"],
            ["**Affaticato**", "`z` sotto −1", "TSB sotto −20"],
            ["**Base in costruzione**", "meno di 7 misure nei 7 giorni prima dell'ultima; la riga dice \"Baseline: …/7 giorni\"", "—"],
            ["–", "—", "nessun carico: \"Dati insufficienti per stimare la prontezza.\""],
          ]}},
          {"p": "Con HRV possono comparire due avvisi: \"Qualità della misura bassa\" (la misura stessa è poco sicura) e \"Affidabilità della baseline limitata\" (la base varia troppo poco, o la misura non è abbastanza sicura per trarne conclusioni). Sotto ci sono **CV lnRMSSD** (la variabilità della settimana), **RMSSD**, **SDNN** e **pNN50** dell'ultima misura, il grafico \"Trend RMSSD con fascia di baseline\" (il pulsante **lnRMSSD** passa alla scala logaritmica, **RMSSD** torna indietro) e \"Andamento FC a riposo (FC media della misura)\"."},
          {"tip": "Le misure HRV arrivano dall'app del telefono con il backup dell'atleta. **SDNN** e **pNN50** richiedono gli intervalli RR della misura: senza, mostrano \"–\"."},
        ] },
        { id: "twin", title: "Il gemello digitale", blocks: [
          {"p": "Il **Gemello digitale** (nella navigazione dell'atleta) proietta **Forma fisica (CTL)**, **Freschezza (TSB)** e **1RM di riferimento** dell'atleta su un **Orizzonte** di settimane, a partire dagli allenamenti registrati. In alto tre riquadri:"},
          {"list": [
            "**Oggi**: **Forma fisica (CTL)**, **Freschezza (TSB)** e **1RM di riferimento**, il massimale stimato di un esercizio con il suo nome.",
            "**Affidabilità dei dati**: **Alta**, **Media** o **Bassa**, con i giorni di storico, le sedute a settimana e gli eventuali motivi (\"storico troppo breve\", \"sedute troppo distanziate\", \"nessun allenamento recente\", \"nessun carico registrato sul lavoro di forza\").",
            "**Calibrazione del gemello**: **Verifica la calibrazione** rifà il gemello da 30 giorni fa e dice \"errore medio … CTL a 30 giorni\", con \"tende a sovrastimare\" o \"tende a sottostimare\". Con poco storico: \"Storico insufficiente per calibrare su questo atleta\".",
          ]},
          {"p": "Sotto scegli l'**Orizzonte** (da 2 a 12 settimane; all'apertura 4) e uno dei tre modi:"},
          {"table": {"head": ["Modo", "Cosa regoli"], "rows": [
            ["**Leve**", "**Volume** (da −50% a +50%), **Intensità** (da −30% a +30%), **Sedute di forza a settimana** e **Sedute cardio a settimana** (da 0 a 7), **Settimana di scarico (−50%)** (**nessuna** o il numero della settimana) e **Pausa iniziale** (da 0 a 28 giorni). **Azzera le leve** torna al ritmo attuale."],
            ["**Piano**", "Un **Piano di forza** e un **Piano cardio** tra i piani di allenamento dell'atleta, ciascuno con quante **volte a settimana** (da 0 a 7)."],
            ["**Proposta**", "Una progressione proposta dal gemello: l'**Obiettivo dichiarato** dall'atleta, la **Fase** (**Costruzione**, **Mantenimento**, **Scarico**, **Rientro**; quella consigliata porta \"← suggerita\" e il perché), i **Limiti di questa proposta** e la tabella **Settimana**, **Carico**, **Variazione rispetto al già tollerato**, **ACWR previsto**. Il carico di ogni settimana si corregge a mano; **Ripristina la proposta** annulla le correzioni."],
          ]}},
          {"p": "Poi i grafici **Forma e carico** (la CTL, con il suo margine di incertezza), **Forza** (l'1RM di ogni esercizio) e **Aerobico** (il VO2max) confrontano lo **Scenario** con \"Se nulla cambia\". **Indicatori di rischio** dà a ogni settimana \"Nessuna segnalazione\", \"Da tenere d'occhio\" o \"Attenzione\", con i motivi (per esempio \"carico in aumento del …% sulla settimana precedente\"). La **Macchina del tempo** rifà il gemello da 30, 60 o 90 giorni fa (**Riesegui il gemello**) e disegna **Previsto** contro **Reale**."},
          {"tip": "Il gemello non salva nulla: leve, piani e proposta valgono finché la pagina resta aperta. Se l'atleta non si allena da tempo compare \"Nessun allenamento recente\": muovi le leve per costruire uno scenario da zero."},
          {"warn": "\"Dati insufficienti per una proiezione\": il gemello ha bisogno di almeno quattro settimane di allenamenti registrati per avere una base su cui lavorare. Le proiezioni sono stime informative, non consigli medici."},
        ] },
        { id: "think-center", title: "Riviv Idirud", blocks: [
          {"p": "**Riviv Idirud** (sotto **Generale** nella navigazione) mostra tutti gli atleti non archiviati in un solo elenco, ciascuno giudicato sui propri dati: \"Tutti gli atleti a colpo d'occhio. Nessun confronto fra atleti.\""},
          {"p": "In alto quattro contatori: **Atleti**, **Da seguire** (i rossi e gli ambra), **Inattivi** (nessuna seduta da più di 7 giorni) e **In linea** (i verdi). Ogni riga ha un punto colorato, il nome, la prontezza, TSB, ACWR, l'ultima seduta (per esempio \"3g fa\", oppure \"mai\") e un piccolo grafico del carico degli ultimi 7 giorni."},
          {"table": {"head": ["Colore", "Quando"], "rows": [
            ["Rosso", "Nessuna seduta da più di 7 giorni, prontezza **Affaticato**, oppure ACWR sopra 1,5."],
            ["Ambra", "Prontezza **Attenzione**, ACWR sotto 0,8 o sopra 1,3, oppure più di 3 giorni dall'ultima seduta."],
            ["Verde", "Tutti gli altri."],
          ]}},
          {"p": "Il primo menu filtra per colore (**Tutti gli stati**, **Rosso**, **Ambra**, **Verde**), il secondo ordina per **Ultima attività**, **Readiness**, **Carico 7g** o **Nome**; il pulsante accanto passa da **↑ Cresc.** a **↓ Decresc.** Un clic su una riga apre il pannello dei report dell'atleta ([Generare un report](#report-ai)); **✕ Chiudi** lo chiude."},
          {"tip": "Senza atleti la pagina dice \"Nessun atleta da analizzare\" e \"Importa un backup per popolare la dashboard.\", con il pulsante **Importa un backup**."},
        ] },
        { id: "ollama", title: "Il server del modello linguistico", blocks: [
          {"p": "I report scritti li compone un modello linguistico servito da [Ollama](https://ollama.com), sullo stesso computer o su un altro della rete. Il programma non lo installa; senza di esso tutto il resto funziona."},
          {"steps": [
            "Installa Ollama seguendo il suo sito.",
            "Scarica un modello: `ollama pull` seguito dal nome del modello.",
            "Nel programma apri **Impostazioni** › **PT virtuale (LLM · Ollama)** e spunta **Attiva**: i campi si accendono.",
            "In **URL di base** lascia `http://localhost:11434` se Ollama è su questo computer, altrimenti scrivi l'indirizzo del server. **Chiave API (facoltativa)** serve solo a un server che la chiede.",
            "Premi **Prova connessione**: \"Connesso · v…\" con la versione del server, oppure \"Errore: …\" con il motivo. Quando la prova riesce, l'elenco **Modello** si riempie; **Aggiorna** lo rilegge.",
            "Scegli il modello in **Modello** (\"— seleziona —\" finché non ne scegli uno) e premi **Salva**: compare \"Salvato\".",
          ]},
          {"warn": "\"I report inviano a questo server il nome dell'atleta e le sue metriche aggregate. Usa un server di fiducia; per uno remoto preferisci https.\""},
          {"tip": "La chiave API resta cifrata nella memoria della finestra di questo computer. Se la scheda dice \"La chiave API salvata non è leggibile in questo profilo: inseriscila di nuovo e salva.\" (per esempio dopo un ripristino su un altro computer), scrivila di nuovo e premi **Salva**."},
        ] },
        { id: "report-ai", title: "Generare un report", blocks: [
          {"steps": [
            "Apri **Riviv Idirud** e fai clic sulla riga dell'atleta: si apre \"Report PT — \" seguito dal nome.",
            "Se il server non è pronto il pannello dice \"PT virtuale non configurato\"; **Vai alle impostazioni →** porta alla scheda del [server](#ollama).",
            "Scegli il **Tipo di report** e la **Finestra (giorni)**, da 7 a 365 (all'apertura 28).",
            "Premi **Genera**: il testo compare mentre il modello lo scrive (\"Generazione in corso…\" fino alle prime parole).",
            "A fine scrittura il pannello mostra \"Generato il …\" con il modello usato, e i pulsanti **Copia** ed **Esporta** › **Markdown (.md)** o **PDF**.",
          ]},
          {"p": "I tipi sono **Sintesi del periodo**, **Readiness e carico**, **Progressione della performance**, **Prossima seduta**, **Progressione del carico** e **Report completo**, che riunisce i cinque precedenti in un documento: mentre lavora il pulsante conta le parti (\"Generazione 1/5…\" … \"Generazione 5/5…\") e riusa quelle ancora aggiornate. Il report è scritto nella lingua dell'interfaccia."},
          {"p": "Ogni report resta salvato per atleta, tipo e finestra: scegliendo di nuovo lo stesso tipo e la stessa finestra ricompare, e il pulsante diventa **Rigenera**. Se dopo il report sono arrivati dati nuovi: \"Dati aggiornati dopo questo report — valuta di rigenerarlo.\" Rigenerando, il report precedente passa nell'**Archivio**. **Report salvati** elenca i report dell'atleta (\"Nessun report salvato.\" se non ce ne sono), ciascuno con **Rivedi**, **Esporta** ed **Elimina**, che chiede \"Eliminare questo report salvato?\"."},
          {"table": {"head": ["Messaggio", "Causa", "Rimedio"], "rows": [
            ["Dati insufficienti per un report.", "Meno di due sedute nella finestra scelta", "Allarga la **Finestra (giorni)** o importa dati più recenti."],
            ["Errore LLM: llm/timeout", "Il server non ha risposto in tempo: il programma aspetta fino a 10 minuti la prima parola e 2 minuti tra una parola e l'altra", "Controlla che Ollama sia acceso e raggiungibile, poi riprova."],
            ["Errore LLM: llm/http-…", "Il server ha rifiutato la richiesta, per esempio perché non ha il modello scelto", "Scarica il modello con `ollama pull` o scegline un altro in **Modello**."],
            ["Il PDF non è disponibile per la scrittura di questo report: esportalo in Markdown.", "Il report usa una scrittura che i caratteri del PDF non hanno", "Esporta in **Markdown (.md)**."],
          ]}},
          {"warn": "\"Generando un report, le metriche aggregate dell'atleta (e il suo nome) vengono inviate all'endpoint LLM che hai configurato, che può essere locale o remoto. Nessun dato grezzo (GPS, intervalli RR, keypoint) lascia il dispositivo.\" Il testo è una bozza del modello: rileggilo prima di condividerlo."},
        ] },
      ],
    },
    {
      id: "backup", slug: "backup-e-cambio-computer", title: "Backup e cambio computer",
      description: "Fare e ripristinare un backup completo, passare a un nuovo computer, il backup di un solo atleta.",
      intro: "Il **Backup completo della dashboard** mette in un solo file `.vtbackup` gli atleti con le loro sedute, le preferenze e i dati della palestra. Con quel file si ripristina tutto, su questo computer o su un altro.",
      sections: [
        { id: "fare", title: "Fare un backup", blocks: [
          {"p": "Apri **Impostazioni**: la scheda **Backup completo della dashboard** dice \"Tutti gli atleti, le sessioni e le preferenze, e sul desktop i dati della palestra, in un unico file.\""},
          {"steps": [
            "Per cifrare il file spunta **Proteggi con una passphrase** e scrivi la frase nel campo **Passphrase**. Con la casella spuntata e il campo vuoto il pulsante resta spento.",
            "Premi **Esporta backup**: mentre prepara il file il pulsante dice **Generazione…**.",
            "Il programma dice \"Backup esportato\" e si apre la finestra di salvataggio del sistema con il nome `ventora-dashboard-` seguito dalla data (per esempio `ventora-dashboard-2026-12-16.vtbackup`): scegli la cartella e salva. Se qualcosa va storto dice invece \"Esportazione non riuscita\".",
          ]},
          {"p": "Il file contiene:"},
          {"list": [
            "gli atleti con sedute, misure, carichi, piani di allenamento, report scritti e impostazioni, e le preferenze della finestra (tema, formati regionali, server del modello linguistico);",
            "i dati della palestra: iscritti, certificati, piani, abbonamenti e sospensioni, sale, istruttori, corsi, agenda e prenotazioni, dispositivi e ingressi, con le impostazioni della palestra.",
          ]},
          {"p": "Non contiene la lingua dell'interfaccia, il certificato del server degli ingressi e le chiavi con cui i tablet firmano i passaggi: vedi [Passare a un nuovo computer](#nuovo-computer)."},
          {"tip": "\"Backup esportato\" compare anche se chiudi la finestra di salvataggio senza salvare: in quel caso il file non c'è, premi di nuovo **Esporta backup**."},
          {"warn": "Un backup cifrato si apre solo con la sua passphrase: conservala a parte, perché senza non c'è modo di recuperare i dati. Tieni una copia del file fuori dal computer, per esempio su un disco esterno."},
        ] },
        { id: "ripristinare", title: "Ripristinare un backup", blocks: [
          {"p": "Un ripristino **sostituisce** tutti i dati di questo computer con quelli del backup: non li unisce."},
          {"steps": [
            "Apri **Importa** e trascina il file sulla finestra, oppure premi **Sfoglia…** e sceglilo. Da **Impostazioni** fa lo stesso **Importa backup**: \"Importa un backup (dashboard o Ventora): il tipo viene riconosciuto da solo.\"",
            "Se il backup è cifrato: \"Questo backup è cifrato. Inserisci la passphrase.\" Scrivila e premi **Decifra**.",
            "Il programma legge e controlla tutto il file prima di scrivere qualsiasi cosa, poi chiede \"Ripristinare l'intera dashboard?\": \"Questo backup del … sostituisce tutti i dati di questo computer: … atleti, … sessioni, … altri record.\" Se il backup contiene la palestra aggiunge \"Vengono sostituiti anche i dati della palestra (… iscritti).\"",
            "Premi **Sostituisci tutti i dati** per procedere, oppure **Annulla** per lasciare tutto com'è.",
            "A fine ripristino: \"Dashboard ripristinata\" e \"Ripristinati tutti i dati di … atleti.\"; **Vai agli atleti →** apre l'elenco.",
          ]},
          {"table": {"head": ["Messaggio", "Causa", "Rimedio"], "rows": [
            ["Passphrase errata.", "Non è la passphrase usata per l'esportazione", "Riscrivila (maiuscole e minuscole contano) e premi di nuovo **Decifra**."],
            ["Versione del formato non supportata.", "Il backup è stato fatto da una versione più recente del programma", "Aggiorna il programma, poi ripristina."],
            ["File non valido o danneggiato.", "Il file non è un backup, è incompleto o è stato modificato", "Nulla è cambiato: usa un'altra copia del backup."],
            ["Il ripristino si è interrotto a metà: una parte dei dati è stata sostituita, il resto è com'era. Ripristina di nuovo il backup.", "Una scrittura si è fermata durante il ripristino", "Ripristina di nuovo lo stesso backup."],
          ]}},
          {"tip": "Tema e formati regionali del backup valgono subito dopo il ripristino. Un backup senza i dati della palestra lascia la palestra com'è."},
        ] },
        { id: "nuovo-computer", title: "Passare a un nuovo computer", blocks: [
          {"steps": [
            "Sul vecchio computer fai un [backup completo](#fare), meglio se protetto da passphrase, e copialo su una chiavetta o un disco.",
            "Sul nuovo computer prepara e avvia il programma come spiega [Linux: avviare il programma](/studio/manuale/installazione/#appimage).",
            "Al primo avvio si apre la pagina di import: trascina il file sulla finestra e segui [Ripristinare un backup](#ripristinare).",
            "Scegli di nuovo la lingua nella barra in alto: non fa parte del backup.",
            "In **Impostazioni** › **PT virtuale (LLM · Ollama)** controlla l'**URL di base**; se usi una **Chiave API (facoltativa)**, scrivila di nuovo e premi **Salva**: quella salvata sul vecchio computer qui non è leggibile.",
            "Collega di nuovo i tablet dell'ingresso: accendi **Tablet all'ingresso** (questo interruttore non viene mai preso dal backup), installa su ogni tablet il nuovo [certificato di Studio](/studio/manuale/ingressi-e-tablet/#certificato-tablet) e collegalo da **Collega un dispositivo**. I dispositivi ripristinati portano **Da ricollegare**.",
          ]},
          {"warn": "Il nuovo computer ha un proprio certificato per i tablet e di solito un altro indirizzo in rete: finché non li ricolleghi, i tablet non registrano passaggi. Non cancellare i dati del vecchio computer prima di aver controllato il ripristino sul nuovo."},
        ] },
        { id: "atleta-backup", title: "Il backup di un atleta", blocks: [
          {"p": "Il backup di un solo atleta è un file `.vtbackup` con le sue sedute e le sue impostazioni. Arriva dall'app del telefono, oppure lo esporti dal programma:"},
          {"steps": [
            "Apri l'atleta e scegli **Impostazioni atleta**.",
            "Nella scheda **Esporta backup (andata e ritorno Ventora)** spunta **Proteggi con passphrase** se vuoi cifrarlo, e scrivi la **Passphrase**.",
            "Premi **Esporta .vtbackup** e salva il file `ventora-training-vault.vtbackup`.",
          ]},
          {"p": "Per importarlo trascinalo sulla finestra o sceglilo in **Importa**: il programma riconosce che è il backup di un atleta e mostra l'**Anteprima importazione** con le sedute **nuove**, **aggiornate** e **invariate**. Scegli **Atleta esistente** (e quale) oppure **Nuovo atleta** (con il **Nome del nuovo atleta**), poi **Applica importazione**: \"… sessioni salvate.\" Nella pagina dell'atleta, **Gestione dati** › **Importa backup** aggiunge un backup direttamente a lui: \"Aggiungi un altro backup per questo atleta (unito per identità, senza duplicati).\""},
          {"tip": "A differenza del backup completo, il backup di un atleta si unisce ai dati presenti: ciò che c'è già non si duplica. Vedi anche [Aggiornare i dati](/studio/manuale/atleti-e-dati/#aggiornare)."},
          {"warn": "Il backup di un atleta non contiene i dati della palestra né gli altri atleti: per quelli serve il [backup completo](#fare)."},
        ] },
      ],
    },
    {
      id: "problemi", slug: "risoluzione-problemi", title: "Risoluzione dei problemi",
      description: "Tabelle di messaggi, cause e rimedi.",
      intro: "Cerca il messaggio che vedi, parola per parola, nella tabella della sua area. Se un messaggio non c'è, vedi [Altri problemi](#altro).",
      sections: [
        { id: "installazione", title: "Installazione", blocks: [
          {"table": {"head": ["Cosa vedi", "Causa", "Rimedio"], "rows": [
            ["`bash scripts/start.sh` si ferma installando i pacchetti", "`apt-get` non è partito: manca la rete o i diritti di amministratore", "Controlla la rete; lancia lo script come root o da un account che può usare `sudo`."],
            ["La compilazione dell'interfaccia si ferma", "Node.js manca o è più vecchio della 20", "Installa Node.js 20 o più recente e rilancia lo script."],
            ["Non si apre nessuna finestra", "Manca uno schermo (un terminale remoto, un server)", "Avvialo su uno schermo virtuale: `xvfb-run bash scripts/start.sh`."],
            ["I dati non sono dove te li aspettavi", "Nell'ambiente è impostata `APPDATA` o `XDG_DATA_HOME`", "Vedi [Dove stanno i dati](/studio/manuale/installazione/#dati)."],
          ]}},
        ] },
        { id: "aggiornamenti", title: "Aggiornamenti", blocks: [
          {"table": {"head": ["Messaggio", "Causa", "Rimedio"], "rows": [
            ["Non riesco a cercare gli aggiornamenti. Controlla la connessione e riprova.", "Il server degli aggiornamenti non è raggiungibile", "Controlla la rete, poi **Impostazioni** › **Aggiornamenti** › **Cerca aggiornamenti**."],
            ["L'aggiornamento non è stato completato: riprova.", "L'aggiornamento si è fermato prima della fine", "Premi di nuovo **Aggiorna ora**; intanto la versione installata continua a funzionare."],
          ]}},
        ] },
        { id: "import", title: "Import", blocks: [
          {"table": {"head": ["Messaggio", "Causa", "Rimedio"], "rows": [
            ["Impossibile leggere il file selezionato.", "Il file è danneggiato, vuoto o non è il backup di un atleta", "Esporta di nuovo il backup dall'app del telefono e importa il nuovo file (`.vtbackup`)."],
            ["Rilasciando un file non succede nulla", "Il file è stato rilasciato fuori dalla finestra, oppure è una cartella", "Rilascia un solo file sulla finestra, dove compare \"Rilascia per importare\"."],
          ]}},
          {"tip": "Importare due volte lo stesso backup non cambia nulla: ciò che è già nel programma viene saltato."},
        ] },
        { id: "palestra", title: "La palestra", blocks: [
          {"table": {"head": ["Messaggio", "Causa", "Rimedio"], "rows": [
            ["Si sovrappone a un altro abbonamento.", "Il nuovo abbonamento copre giorni di uno che l'iscritto ha già", "Usa **Rinnova** **Dalla fine di questo abbonamento**, oppure scegli un inizio successivo."],
            ["Questo abbonamento ha un rinnovo: disdici prima il rinnovo.", "Si può disdire solo l'ultimo abbonamento di una catena", "Disdici il rinnovo, poi questo."],
            ["C'è una sospensione aperta: chiudila prima di rinnovare.", "L'abbonamento è sospeso senza un ultimo giorno", "Premi **Riprendi**, poi **Rinnova**."],
            ["Questo piano non è più in vendita.", "Il piano ha **In vendita** spento", "Spunta **In vendita** nella pagina dei piani, oppure vendi un altro piano."],
            ["Questo codice fiscale appartiene già a un altro iscritto.", "Un altro iscritto ha quel codice fiscale", "Cercalo nell'elenco: la persona potrebbe essere già iscritta (anche tra gli archiviati)."],
            ["L'iscritto è archiviato.", "A un iscritto archiviato non si vende e non si prenota", "Apri l'iscritto e premi **Ripristina**."],
            ["L'iscritto è già prenotato a questa lezione.", "Una seconda prenotazione della stessa persona", "Nulla da fare: il posto è già suo."],
            ["La lezione è già passata.", "Si prenotano solo lezioni ancora da fare", "Registra invece la presenza, nel pannello della lezione."],
            ["La sala è archiviata: ripristinala o scegline un'altra.", "La sala scelta è stata archiviata", "Ripristinala in **Sale e istruttori** o scegli un'altra sala."],
          ]}},
        ] },
        { id: "ingressi", title: "Ingressi e tablet", blocks: [
          {"table": {"head": ["Messaggio", "Causa", "Rimedio"], "rows": [
            ["Codice o PIN non riconosciuto.", "Il QR è stato rigenerato, oppure il PIN è sbagliato", "Manda all'iscritto la nuova tessera (**QR e PIN** nella scheda dell'iscritto)."],
            ["Già registrato meno di un minuto fa.", "Lo stesso passaggio due volte di seguito", "Nulla da fare: vale il primo."],
            ["Entrato meno di un minuto fa: l'uscita si registra dopo un minuto.", "Uscita premuta subito dopo l'ingresso", "Aspetta un minuto e registra di nuovo l'uscita."],
            ["Accendi «Tablet all'ingresso» per collegare un dispositivo.", "Il server degli ingressi è spento", "Accendi **Tablet all'ingresso** nelle impostazioni degli ingressi."],
            ["Il server non è partito sulla porta …: la porta è già usata da un altro programma. Scegline un'altra qui sotto.", "Un altro programma occupa la porta", "Inserisci un'altra porta (\"La porta va da 1024 a 65535.\") e premi **Usa questa porta**; poi collega di nuovo i tablet."],
            ["… nessuna rete locale. Collega il PC al Wi-Fi o al cavo: Studio riprova da solo ogni 30 secondi.", "Il computer non è in rete", "Collegalo; il server parte da solo."],
            ["Il codice di collegamento è scaduto.", "Il QR per collegare un dispositivo non è stato inquadrato in tempo", "Premi di nuovo **Collega un dispositivo**."],
            ["Il browser del tablet avvisa sul certificato", "Il certificato di Studio non è installato sul tablet", "Installalo una volta: su Android, Impostazioni › Sicurezza › Crittografia e credenziali › Installa un certificato › Certificato CA."],
            ["Ripristinato da un backup: per registrare passaggi va collegato di nuovo.", "Il dispositivo viene da un backup", "Premi **Da ricollegare** e collegalo di nuovo da **Collega un dispositivo**."],
          ]}},
        ] },
        { id: "analisi", title: "Analisi", blocks: [
          {"table": {"head": ["Messaggio", "Causa", "Rimedio"], "rows": [
            ["Dati insufficienti per una proiezione", "Il gemello digitale ha bisogno di almeno quattro settimane di allenamenti registrati", "Importa i backup più recenti dell'atleta, poi riapri il gemello."],
            ["Nessun allenamento recente", "L'atleta non si allena da un po'", "Muovi le leve per costruire uno scenario da zero."],
            ["Storico insufficiente per calibrare su questo atleta", "Troppe poche settimane passate per misurare l'errore del gemello", "La proiezione funziona lo stesso; l'errore compare quando lo storico cresce."],
            ["Nessun carico registrato — inserisci i pesi per vedere il tonnellaggio per gruppo muscolare.", "Le sedute di forza non hanno pesi", "Scrivi i carichi nella pagina della seduta."],
            ["Non è stato possibile salvare i carichi; i valori inseriti restano.", "L'archivio ha rifiutato la scrittura", "Riprova; i valori scritti restano nella pagina."],
            ["Nessuna analisi VBT nel backup di questo atleta.", "L'app del telefono non ha registrato analisi di velocità", "Registrane una nell'app, poi importa di nuovo il suo backup."],
          ]}},
        ] },
        { id: "altro", title: "Altri problemi", blocks: [
          {"table": {"head": ["Messaggio", "Causa", "Rimedio"], "rows": [
            ["Qualcosa è andato storto.", "Un errore imprevisto", "Riprova; se si ripete, scrivi all'assistenza."],
            ["Alcuni dati non sono validi.", "Un campo contiene un valore che il programma non accetta", "Controlla i campi del modulo, in particolare le date."],
          ]}},
          {"p": "Per tutto il resto scrivi all'assistenza come spiega il riquadro di aiuto in fondo al manuale: aiutano soprattutto la versione mostrata nella barra in alto, il sistema operativo e il messaggio esatto."},
        ] },
      ],
    },
  ],
}
