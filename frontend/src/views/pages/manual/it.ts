// The Italian manual: its labels and its chapters. Texts may carry inline
// markup (`code`, **bold**, [label](address)); titles, descriptions and
// alternative texts are plain.
import { COMMUNITY_URL, SUPPORT_EMAIL } from '../../../app/buildSettings'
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
      description: "Atleti, sincronizzazione, file di attività e collegamento con gli iscritti.",
      intro: "Gli atleti arrivano dall'app del telefono o da file di attività.",
      sections: [
        { id: "come-nasce", title: "Come nasce un atleta", blocks: [
          {"p": "Un atleta nasce al primo import del suo backup dall'app di registrazione."},
        ] },
        { id: "aggiornare", title: "Aggiornare i dati", blocks: [
          {"p": "Importa un backup più recente: le sedute nuove si aggiungono, quelle già presenti non si duplicano."},
        ] },
        { id: "qr", title: "Sincronizzare con il QR", blocks: [
          {"p": "L'app del telefono mostra un QR che il programma legge con la fotocamera del computer."},
        ] },
        { id: "codice", title: "Sincronizzare con il codice", blocks: [
          {"p": "Senza fotocamera, digita il codice breve che l'app mostra."},
        ] },
        { id: "fit", title: "File di attività", blocks: [
          {"p": "I file `.fit` di orologi e ciclocomputer si importano per l'atleta scelto."},
        ] },
        { id: "collegamento", title: "Atleta e iscritto", blocks: [
          {"p": "Collega un atleta al suo iscritto per vedere allenamenti e abbonamento insieme."},
        ] },
        { id: "elenco-atleti", title: "Elenco degli atleti", blocks: [
          {"p": "L'elenco mostra per ogni atleta l'ultima seduta e lo stato di prontezza."},
          {"img": {"src": "/screenshots/studio-athlete.png", "alt": "L'elenco degli atleti con le schede di tre atleti"}},
        ] },
        { id: "impostazioni-atleta", title: "Impostazioni dell'atleta", blocks: [
          {"p": "Soglie, frequenze cardiache e peso dell'atleta migliorano le stime di carico e di zone."},
        ] },
      ],
    },
    {
      id: "allenamenti", slug: "allenamenti", title: "Allenamenti",
      description: "Cardio, forza, piani, sessioni dal vivo e analisi video.",
      intro: "Ogni seduta si apre per vedere i suoi dettagli.",
      sections: [
        { id: "cardio", title: "Cardio", blocks: [
          {"p": "Una seduta cardio mostra distanza, tempo, passo, frequenza cardiaca e zone."},
        ] },
        { id: "replay", title: "Rivedere il percorso", blocks: [
          {"p": "Il percorso si rivede sulla mappa, con la posizione che scorre insieme ai grafici."},
        ] },
        { id: "forza", title: "Forza", blocks: [
          {"p": "La pagina **Forza** di un atleta riassume il lavoro di forza: **Sessioni**, **Serie totali**, **RPE medio** e gli altri numeri, la **Distribuzione per gruppo muscolare**, i **Carichi** (**Tonnellaggio**, **Miglior 1RM stimato**), gli andamenti, le **Sessioni recenti** e la tabella **Esercizi**."},
          {"p": "La pagina di una sessione confronta gli esercizi previsti e fatti e rimanda alla precedente: \"Confronta con la sessione precedente →\"."},
        ] },
        { id: "carichi", title: "Carichi a mano", blocks: [
          {"p": "L'export dell'app del telefono può non contenere i pesi; la pagina mostra allora il volume di lavoro e dice \"Inserisci i carichi per sbloccare tonnellaggio e 1RM stimato.\""},
          {"steps": [
            "Apri una sessione di forza da **Sessioni recenti**.",
            "Scrivi il carico di ogni serie.",
            "I carichi si salvano nel programma; compaiono **Tonnellaggio** e **Miglior 1RM stimato**.",
          ]},
          {"warn": "Se il salvataggio non riesce la pagina dice \"Non è stato possibile salvare i carichi; i valori inseriti restano.\" Riprova: nulla di ciò che hai scritto va perso."},
        ] },
        { id: "piani", title: "Piani di allenamento", blocks: [
          {"p": "Un piano raccoglie le schede settimanali da consegnare all'atleta."},
        ] },
        { id: "live", title: "Sessioni dal vivo", blocks: [
          {"p": "In una sessione dal vivo il telefono dell'atleta invia i dati al computer in tempo reale."},
        ] },
        { id: "misurazioni", title: "Misurazioni", blocks: [
          {"p": "Peso e circonferenze si registrano nel tempo e si vedono in grafico."},
        ] },
        { id: "video", title: "Analisi video", blocks: [
          {"p": "Un video dell'esercizio mostra gli angoli delle articolazioni fotogramma per fotogramma."},
        ] },
      ],
    },
    {
      id: "analisi", slug: "analisi-e-report-ai", title: "Analisi e report AI",
      description: "Carico, prontezza, gemello digitale e report del modello linguistico.",
      intro: "Le analisi trasformano le sedute in tendenze. Le formule sono nella pagina [Calcoli](/studio/calcoli/).",
      sections: [
        { id: "carico", title: "Carico", blocks: [
          {"p": "Il grafico della prestazione mostra forma, fatica e condizione giorno per giorno."},
        ] },
        { id: "readiness", title: "Prontezza", blocks: [
          {"p": "La prontezza confronta la variabilità cardiaca del mattino con la base dell'atleta."},
        ] },
        { id: "twin", title: "Il gemello digitale", blocks: [
          {"p": "Il **Gemello digitale** proietta **Forma fisica (CTL)**, **Freschezza (TSB)** e **1RM di riferimento** dell'atleta su un **Orizzonte** di settimane, a partire dagli allenamenti registrati. Tre modi: **Leve**, **Piano** e **Proposta**."},
          {"list": [
            "**Leve**: **Volume**, **Intensità**, **Sedute di forza a settimana**, **Sedute cardio a settimana**, **Settimana di scarico (−50%)** e **Pausa iniziale**; **Azzera le leve** torna indietro.",
            "**Affidabilità dei dati** dice quanto ci si può fidare della proiezione; **Verifica la calibrazione** ne misura l'errore passato.",
          ]},
          {"warn": "\"Dati insufficienti per una proiezione\": il gemello ha bisogno di almeno quattro settimane di allenamenti registrati per avere una base su cui lavorare. Le proiezioni sono stime informative, non consigli medici."},
        ] },
        { id: "think-center", title: "Riviv Idirud", blocks: [
          {"p": "Riviv Idirud ordina gli atleti per urgenza e prepara i loro report."},
        ] },
        { id: "ollama", title: "Il server del modello linguistico", blocks: [
          {"p": "Installa [Ollama](https://ollama.com) sul computer, scarica un modello e inserisci l'indirizzo nelle impostazioni, per esempio `http://localhost:11434`."},
        ] },
        { id: "report-ai", title: "Generare un report", blocks: [
          {"p": "Scegli l'atleta e premi **Genera**: il testo è una bozza da rileggere prima di condividerla."},
        ] },
      ],
    },
    {
      id: "backup", slug: "backup-e-cambio-computer", title: "Backup e cambio computer",
      description: "Fare e ripristinare un backup, passare a un nuovo computer.",
      intro: "Un backup completo contiene tutto ciò che il programma conserva.",
      sections: [
        { id: "fare", title: "Fare un backup", blocks: [
          {"p": "In **Impostazioni** premi **Esporta backup**; con una frase segreta il file è cifrato."},
        ] },
        { id: "ripristinare", title: "Ripristinare", blocks: [
          {"p": "Trascina il file `.vtbackup` sulla finestra: il programma riconosce il tipo di backup e chiede conferma."},
        ] },
        { id: "nuovo-computer", title: "Passare a un nuovo computer", blocks: [
          {"steps": ["Fai un backup completo sul vecchio computer.", "Installa il programma sul nuovo.", "Ripristina il backup al primo avvio."]},
        ] },
        { id: "atleta-backup", title: "Il backup di un atleta", blocks: [
          {"p": "Il backup di un singolo atleta arriva dall'app del telefono e si importa come un normale backup."},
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
