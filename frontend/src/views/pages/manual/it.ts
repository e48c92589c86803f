// The Italian manual: its labels and its chapters. Texts may carry inline
// markup (`code`, **bold**, [label](address)); titles, descriptions and
// alternative texts are plain.
import { SUPPORT_EMAIL } from '../../../app/buildSettings'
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
      { chapter: "installazione", section: "windows", label: "Come installo il programma su Windows?" },
      { chapter: "installazione", section: "appimage", label: "Come avvio l'AppImage su Linux?" },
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
      description: "Requisiti, download e installazione su Windows e Linux.",
      intro: "ventora Studio si installa come un normale programma e lavora senza connessione.",
      sections: [
        { id: "requisiti", title: "Requisiti", blocks: [
          {"p": "Serve un computer con Windows 10 o 11 a 64 bit, oppure Linux a 64 bit con un desktop grafico, e almeno 500 MB liberi su disco."},
        ] },
        { id: "scaricare", title: "Scaricare il programma", blocks: [
          {"p": "Scarica il pacchetto per il tuo sistema dalla [pagina di download](/studio/#download). Per Linux scegli tra AppImage e pacchetto `.deb`."},
        ] },
        { id: "windows", title: "Installare su Windows", blocks: [
          {"steps": ["Apri il file `.exe` scaricato.", "Conferma la richiesta di Windows e segui la procedura guidata.", "Avvia **ventora Studio** dal menu Start."]},
        ] },
        { id: "appimage", title: "Linux: AppImage", blocks: [
          {"p": "Rendi eseguibile il file con `chmod +x` e aprilo con un doppio clic. L'AppImage non richiede installazione e si aggiorna da sola."},
        ] },
        { id: "deb", title: "Linux: pacchetto .deb", blocks: [
          {"p": "Su Debian e Ubuntu installa il pacchetto con `sudo apt install ./ventora-studio.deb`; il programma compare nel menu delle applicazioni."},
        ] },
        { id: "dati", title: "Dove stanno i dati", blocks: [
          {"p": "Il database sta nella cartella `ventora-studio` dei dati utente: `%APPDATA%` su Windows, `~/.local/share` su Linux. Prima di spostarla leggi [Disinstallare](#disinstallare)."},
          {"tip": "Il backup completo è descritto nel capitolo [Backup](/studio/manuale/backup-e-cambio-computer/#fare)."},
        ] },
        { id: "disinstallare", title: "Disinstallare", blocks: [
          {"p": "Disinstalla il programma dalle impostazioni del sistema. La cartella dei dati resta al suo posto: eliminala a mano se vuoi togliere tutto."},
          {"warn": "Eliminare la cartella dei dati cancella iscritti, abbonamenti e sedute in modo definitivo."},
        ] },
      ],
    },
    {
      id: "primi-passi", slug: "primi-passi", title: "Primi passi",
      description: "Il primo import, la finestra, le impostazioni da controllare.",
      intro: "Al primo avvio il programma è vuoto e propone di importare dei dati.",
      sections: [
        { id: "primo-import", title: "Il primo import", blocks: [
          {"p": "Trascina sulla finestra un backup `.vtbackup` oppure scegli un file nella pagina di import. Puoi anche partire da zero creando il primo iscritto."},
        ] },
        { id: "finestra", title: "La finestra", blocks: [
          {"p": "A sinistra c'è la navigazione: palestra, atleti, informazioni; in alto la versione e la lingua. Il contenuto occupa il centro."},
          {"img": {"src": "/screenshots/studio-overview.png", "alt": "La finestra di ventora Studio con il riepilogo", "caption": "Il riepilogo della giornata"}},
        ] },
        { id: "impostazioni", title: "Impostazioni da controllare", blocks: [
          {"p": "Apri **Impostazioni** e controlla tema, formati regionali (valuta, separatori, data) e, sul computer della reception, le impostazioni degli ingressi."},
        ] },
        { id: "ordine", title: "In che ordine preparare la palestra", blocks: [
          {"list": ["Sale e istruttori", "Corsi e orario settimanale", "Piani di abbonamento", "Iscritti"]},
        ] },
      ],
    },
    {
      id: "aggiornamenti", slug: "aggiornamenti", title: "Aggiornamenti",
      description: "Come il programma si aggiorna.",
      intro: "Il programma cerca da solo le nuove versioni.",
      sections: [
        { id: "aggiornamenti", title: "Aggiornare il programma", blocks: [
          {"p": "Pochi secondi dopo l'avvio il programma cerca una nuova versione; se c'è, una barra in alto la annuncia. Le novità sono sul [sito](/studio/novita/)."},
        ] },
      ],
    },
    {
      id: "iscritti", slug: "iscritti-e-abbonamenti", title: "Iscritti e abbonamenti",
      description: "Iscritti, certificati, piani, vendite e rinnovi.",
      intro: "La scheda dell'iscritto raccoglie dati, abbonamenti, ingressi e certificato.",
      sections: [
        { id: "concetti", title: "Concetti", blocks: [
          {"p": "Un **piano** è un modello di abbonamento; un **abbonamento** è un piano venduto a un iscritto, con le sue date e il suo prezzo."},
        ] },
        { id: "piani", title: "Piani", blocks: [
          {"p": "Nella pagina Piani crei piani a durata o a ingressi, con prezzo e colore. Un piano usato non si elimina: si archivia."},
        ] },
        { id: "nuovo-iscritto", title: "Nuovo iscritto", blocks: [
          {"p": "Premi **Nuovo iscritto**, compila nome, cognome e contatti e salva. Il codice della tessera si genera da solo."},
        ] },
        { id: "elenco", title: "Elenco degli iscritti", blocks: [
          {"p": "L'elenco si filtra per stato e si cerca per nome o tessera. I colori mostrano abbonamenti attivi, in scadenza e scaduti."},
          {"img": {"src": "/screenshots/studio-members.png", "alt": "L'elenco degli iscritti", "caption": "Iscritti con lo stato dell'abbonamento"}},
        ] },
        { id: "scheda", title: "La scheda dell'iscritto", blocks: [
          {"p": "La scheda mostra dati anagrafici, abbonamenti, ingressi recenti e certificato medico, con le azioni a portata di mano."},
          {"img": {"src": "/screenshots/studio-member.png", "alt": "La scheda di un iscritto"}},
        ] },
        { id: "certificato", title: "Certificato medico", blocks: [
          {"p": "Registra la data di scadenza del certificato: il programma avvisa quando è scaduto o sta per scadere."},
        ] },
        { id: "vendere", title: "Vendere un abbonamento", blocks: [
          {"steps": ["Apri la scheda dell'iscritto.", "Premi **Vendi** e scegli il piano.", "Controlla date e prezzo e conferma."]},
        ] },
        { id: "rinnovare", title: "Rinnovare", blocks: [
          {"p": "Il rinnovo parte dal giorno dopo la fine dell'abbonamento in corso, così non si perdono giorni."},
        ] },
        { id: "sospendere", title: "Sospendere", blocks: [
          {"p": "Una sospensione ferma l'abbonamento per un periodo e ne sposta la fine degli stessi giorni."},
        ] },
        { id: "disdire", title: "Disdire", blocks: [
          {"p": "La disdetta chiude l'abbonamento dalla data scelta; quanto già pagato resta registrato."},
        ] },
        { id: "carnet", title: "Carnet di ingressi", blocks: [
          {"p": "Un carnet scala un ingresso a ogni accesso registrato, finché gli ingressi finiscono o il carnet scade."},
        ] },
        { id: "archiviare", title: "Archiviare", blocks: [
          {"p": "Un iscritto che non frequenta più si archivia: sparisce dagli elenchi ma la sua storia resta."},
        ] },
      ],
    },
    {
      id: "agenda", slug: "agenda-e-corsi", title: "Agenda e corsi",
      description: "Sale, istruttori, corsi, orario, agenda e prenotazioni.",
      intro: "L'agenda nasce dall'orario settimanale dei corsi.",
      sections: [
        { id: "sale-istruttori", title: "Sale e istruttori", blocks: [
          {"p": "Crea prima le sale, con la loro capienza, e gli istruttori: i corsi li useranno."},
        ] },
        { id: "corsi", title: "Corsi", blocks: [
          {"p": "Un corso ha un nome, un colore, una durata e un numero massimo di partecipanti."},
        ] },
        { id: "orario", title: "Orario settimanale", blocks: [
          {"p": "Indica i giorni e gli orari ricorrenti di ogni corso: l'agenda genera da sola le lezioni."},
        ] },
        { id: "agenda-viste", title: "Le viste dell'agenda", blocks: [
          {"p": "L'agenda si guarda per giorno, settimana o mese; un clic su una lezione apre il suo pannello."},
          {"img": {"src": "/screenshots/studio-schedule.png", "alt": "L'agenda settimanale", "caption": "Una settimana di lezioni"}},
        ] },
        { id: "eventi", title: "Eventi", blocks: [
          {"p": "Un evento è una lezione singola fuori orario, per esempio un seminario."},
        ] },
        { id: "prenotare", title: "Prenotare", blocks: [
          {"p": "Dal pannello della lezione aggiungi gli iscritti; oltre la capienza finiscono in lista d'attesa."},
        ] },
        { id: "copia", title: "Copiare una settimana", blocks: [
          {"p": "Copia una settimana sulla successiva per ripetere eventi e modifiche senza rifarli."},
        ] },
        { id: "conflitti", title: "Conflitti", blocks: [
          {"p": "Il programma segnala due lezioni nella stessa sala o con lo stesso istruttore alla stessa ora."},
        ] },
        { id: "storico", title: "Lezioni passate", blocks: [
          {"p": "Le lezioni passate restano consultabili con le presenze registrate."},
        ] },
      ],
    },
    {
      id: "ingressi", slug: "ingressi-e-tablet", title: "Ingressi e tablet",
      description: "Ingressi alla reception, QR e PIN, tablet all'ingresso.",
      intro: "Gli ingressi si registrano alla reception o da un tablet all'ingresso.",
      sections: [
        { id: "reception", title: "Alla reception", blocks: [
          {"p": "Nella pagina Ingressi cerca l'iscritto e registra l'ingresso: il programma controlla abbonamento e certificato."},
        ] },
        { id: "qr-pin", title: "QR e PIN", blocks: [
          {"p": "Ogni iscritto ha un codice QR sulla tessera e, se lo attivi, un PIN personale."},
        ] },
        { id: "impostazioni-ingressi", title: "Impostazioni degli ingressi", blocks: [
          {"p": "In **Impostazioni** scegli se accettare il PIN, se segnare le presenze ai corsi e se usare il tablet."},
        ] },
        { id: "tablet", title: "Collegare il tablet", blocks: [
          {"steps": ["Accendi il tablet all'ingresso nelle impostazioni.", "Premi **Collega un tablet** e inquadra il QR con il tablet.", "Conferma sul tablet."]},
        ] },
        { id: "certificato-tablet", title: "Il certificato del tablet", blocks: [
          {"p": "La connessione è cifrata con un certificato del programma; installa sul tablet il certificato radice una volta sola."},
        ] },
        { id: "tablet-uso", title: "Usare il tablet", blocks: [
          {"p": "L'iscritto mostra il QR alla fotocamera del tablet o digita il PIN; l'esito compare subito."},
        ] },
        { id: "dispositivi", title: "Dispositivi collegati", blocks: [
          {"p": "L'elenco dei dispositivi mostra l'ultimo contatto di ogni tablet; uno perso si scollega da qui."},
        ] },
        { id: "presenze", title: "Presenze", blocks: [
          {"p": "Con le presenze attive, un ingresso vicino all'orario di una lezione prenotata la segna come frequentata."},
        ] },
      ],
    },
    {
      id: "report", slug: "riepilogo-e-report", title: "Riepilogo e report",
      description: "Il riepilogo del giorno, l'andamento e gli iscritti a rischio.",
      intro: "Tre pagine aiutano a capire come va la palestra.",
      sections: [
        { id: "riepilogo", title: "Il riepilogo", blocks: [
          {"p": "Il riepilogo mostra lezioni di oggi, ingressi, abbonamenti in scadenza e certificati da rinnovare."},
        ] },
        { id: "andamento", title: "L'andamento", blocks: [
          {"p": "L'andamento confronta incassi, iscritti attivi e ingressi mese per mese."},
          {"img": {"src": "/screenshots/studio-trend.png", "alt": "Il grafico dell'andamento"}},
        ] },
        { id: "a-rischio", title: "Iscritti a rischio", blocks: [
          {"p": "Sono a rischio gli iscritti che frequentano meno di prima o il cui abbonamento scade senza rinnovo."},
          {"img": {"src": "/screenshots/studio-risk.png", "alt": "L'elenco degli iscritti a rischio", "caption": "Chi contattare per primo"}},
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
          {"img": {"src": "/screenshots/studio-athlete.png", "alt": "La pagina di un atleta"}},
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
          {"p": "Una seduta di forza elenca esercizi, serie, ripetizioni e carichi."},
        ] },
        { id: "carichi", title: "Carichi a mano", blocks: [
          {"p": "Un carico dimenticato si aggiunge a mano: conta nelle analisi come gli altri."},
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
        { id: "twin", title: "Gemello digitale", blocks: [
          {"p": "Il gemello digitale riassume in una pagina profilo, carichi e tendenze dell'atleta."},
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
      description: "Messaggi, cause e rimedi.",
      intro: "Quando qualcosa non va, cerca qui il messaggio che vedi.",
      sections: [
        { id: "installazione", title: "Installazione", blocks: [
          {"table": {"head": ["Messaggio", "Causa", "Rimedio"], "rows": [["Windows ha protetto il PC", "Il file è nuovo per Windows", "Premi **Ulteriori informazioni** e poi **Esegui comunque**"]]}},
        ] },
        { id: "aggiornamenti", title: "Aggiornamenti", blocks: [
          {"p": "Se la ricerca degli aggiornamenti fallisce, controlla la connessione o scarica la nuova versione dal [sito](/studio/#download)."},
        ] },
        { id: "import", title: "Import", blocks: [
          {"p": "Un backup cifrato chiede la sua frase segreta; una frase sbagliata non modifica nulla."},
        ] },
        { id: "palestra", title: "Palestra", blocks: [
          {"p": "Se un abbonamento non compare, controlla i filtri dell'elenco e gli iscritti archiviati."},
        ] },
        { id: "ingressi", title: "Ingressi", blocks: [
          {"p": "Se il tablet non si collega, verifica che computer e tablet siano sulla stessa rete e che la porta non sia occupata."},
        ] },
        { id: "analisi", title: "Analisi", blocks: [
          {"p": "Grafici vuoti di solito significano poche sedute: servono alcune settimane di dati (e un valore < 3 sedute & niente soglia dà stime incerte)."},
        ] },
        { id: "altro", title: "Altro", blocks: [
          {"p": "Per ogni altro problema scrivi al supporto come indicato qui sotto."},
        ] },
      ],
    },
  ],
}
