// The Options dialog's pages, labels and hints, and the messages of the
// application shell. The first pages' texts are added again with the dialogs
// (translations_menus.cpp), some reworded; that later wording stays.
#include "foundation/localisation.h"

// {key, French (null: English only), English when it is not the key}
static const TranslationEntry kOptions[] = {
    // The Options dialog: its page tabs and caption.
    {"Playback", L"Lecture"},
    {"Recording", L"Enregistrement"},
    {"Downloads", L"Téléchargements"},
    {"Speech", L"Parole"},
    {"Movement", L"Déplacement"},
    {"Global Hotkeys", L"Raccourcis globaux"},
    {"Effects", L"Effets"},
    {"Advanced", L"Avancé"},
    {"YouTube", L"YouTube"},
    {"SoundTouch", L"SoundTouch"},
    {"Speedy", L"Speedy"},
    {"Signalsmith", L"Signalsmith"},
    {"MIDI", L"MIDI"},
    {"Options", L"Options"},

    // Playback page.
    {"&Output device:", L"&Périphérique de sortie :"},
    {"&Allow volume above 100%", L"&Autoriser le volume au-delà de 100 %"},
    {"&Remember playback state on exit", L"Mémoriser l'état de lecture à la &fermeture"},
    {"Remember p&osition if longer than:", L"Mémoriser la &position au-delà de :"},
    {"&Bring window to front when opening files", L"&Amener la fenêtre au premier plan à l'ouverture de fichiers"},
    {"&Load all files in folder when opening single file", L"&Charger tout le dossier à l'ouverture d'un seul fichier"},
    {"&Minimize to system tray", L"&Réduire dans la zone de notification"},
    {"Show &track name in window title", L"Afficher le nom de la &piste dans le titre de la fenêtre"},
    {"Auto-ad&vance to next playlist item", L"Passer &automatiquement à l'élément suivant de la liste"},
    {"&Follow playback in playlist dialog", L"Suivre la &lecture dans le gestionnaire de liste de lecture"},
    {"Check for &updates on startup", L"Rechercher les mises à &jour au démarrage"},
    {"Allow &multiple instances", L"Autoriser plusieurs &instances"},
    {"Register all supported &file types", L"Associer tous les types de &fichiers pris en charge"},
    {"Re&wind on pause (ms):", L"&Reculer à la pause (ms) :"},
    {"Volu&me step:", L"Pas du &volume :"},
    {"Lan&guage:", L"Lan&gue :"},

    // Recording page.
    {"Record audio output to file. Press R to toggle recording.",
     L"Enregistrer la sortie audio dans un fichier. Appuyez sur R pour démarrer ou arrêter l'enregistrement."},
    {"&Output folder:", L"&Dossier de sortie :"},
    {"&Browse...", L"&Parcourir..."},
    {"Filename &template:", L"Modèle de &nom de fichier :"},
    // The recorder takes brace placeholders, so the hint shows those rather
    // than the strftime letters of its key.
    {"(Uses strftime format: %Y=year, %m=month, %d=day, %H=hour, %M=min, %S=sec)",
     L"(Disponibles : {année}, {mois}, {jour}, {heure}, {minute}, {seconde})",
     L"(Available: {year}, {month}, {day}, {hour}, {minute}, {second})"},
    {"&Format:", L"&Format :"},
    {"&Bitrate:", L"Dé&bit :"},
    {"(Bitrate only applies to MP3 and OGG formats)", L"(Le débit ne concerne que les formats MP3 et OGG)"},

    // Downloads page.
    {"Configure podcast episode download settings.", L"Paramètres de téléchargement des épisodes de podcast."},
    {"&Downloads folder:", L"&Dossier de téléchargement :"},
    {"&Organize downloads into folders by feed title", L"&Classer les téléchargements par titre de flux"},

    // Speech page.
    {"Configure speech feedback for various events.", L"Configurer les annonces vocales des divers événements."},
    {"&Announce track changes", L"&Annoncer les changements de piste"},
    {"Speak &volume when adjusted", L"Annoncer le &volume lors du réglage"},
    {"Speak &effect value when adjusted", L"Annoncer la valeur de l'&effet lors du réglage"},

    // Movement page.
    {"Seek amounts (use , and . to cycle):", L"Pas de déplacement (, et . pour les parcourir) :"},
    {"&1 second", L"&1 seconde"},
    {"&5 seconds", L"&5 secondes"},
    {"1&0 seconds", L"1&0 secondes"},
    {"&30 seconds", L"&30 secondes"},
    {"1 &minute", L"1 &minute"},
    {"5 m&inutes", L"5 m&inutes"},
    {"10 min&utes", L"10 min&utes"},
    {"3&0 minutes", L"3&0 minutes"},
    {"1 &hour", L"1 &heure"},
    {"1 &track", L"1 &piste"},
    {"5 t&racks", L"5 pi&stes"},
    {"10 trac&ks", L"10 pis&tes"},
    {"1 c&hapter (if available)", L"1 ch&apitre (si disponible)"},

    // Global Hotkeys page.
    {"&Enable global hotkeys", L"&Activer les raccourcis globaux"},
    {"&Add...", L"&Ajouter..."},
    {"&Edit...", L"&Modifier..."},
    {"&Remove", L"&Supprimer"},

    // Effects page.
    {"Stream effects ([ ] to cycle, Up/Down to adjust):",
     L"Effets du flux ([ ] pour parcourir, Haut/Bas pour régler) :"},
    {"&Volume (0-400%)", L"&Volume (0-400 %)"},
    {"&Pitch (-12 to +12 semitones)", L"&Hauteur (-12 à +12 demi-tons)"},
    {"&Tempo (-50% to +100%)", L"&Tempo (-50 % à +100 %)"},
    {"Playback &Rate (0.5x - 2x)", L"&Vitesse de lecture (0,5x - 2x)"},
    {"Step:", L"Pas :"},
    {"DSP effects (enable to add their parameters to cycle list):",
     L"Effets DSP (cochés, leurs paramètres entrent dans le cycle) :"},
    {"Re&verb:", L"Réver&bération :"},
    {"&Echo", L"É&cho"},
    {"E&Q (Bass/Mid/Treble)", L"É&galiseur (graves/médiums/aigus)"},
    {"&Compressor", L"Co&mpresseur"},
    {"&Stereo Width (0-200%)", L"&Largeur stéréo (0-200 %)"},
    {"Ce&nter Cancel (-100 to +100%)", L"Suppression du &centre (-100 à +100 %)"},
    {"&3D Audio (HRTF/Binaural)", L"Son &3D (HRTF/binaural)"},
    {"Co&nvolution Reverb", L"Réverbération par co&nvolution"},
    {"IR File:", L"Fichier IR :"},

    // Advanced page.
    {"Audio buffer settings (changes apply on next file load):",
     L"Tampon audio (appliqué au prochain chargement de fichier) :"},
    {"&Buffer size:", L"Taille du &tampon :"},
    {"&Update period:", L"&Période de mise à jour :"},
    {"Lower values reduce latency but may cause audio glitches.",
     L"Des valeurs plus faibles réduisent la latence mais peuvent provoquer des coupures audio."},
    {"Tempo/pitch &algorithm (changes apply on next file load):",
     L"&Algorithme de tempo/hauteur (appliqué au prochain chargement de fichier) :"},
    {"EQ frequencies (Hz) - changes apply on next EQ enable:",
     L"Fréquences de l'égaliseur (Hz), appliquées à sa prochaine activation :"},
    {"Bass (20-500):", L"Graves (20-500) :"},
    {"Mid (200-5k):", L"Médiums (200-5k) :"},
    {"Treble (2k-20k):", L"Aigus (2k-20k) :"},
    {"&Legacy volume (faster, but affects recordings)",
     L"Volume &classique (plus rapide, mais agit sur les enregistrements)"},
    {"Disable &batch delay (only catches one file at a time)",
     L"Désactiver le délai de &regroupement (un seul fichier à la fois)"},
    {"Reset station/podcast &order to alphabetical", L"Rétablir l'&ordre alphabétique des stations et podcasts"},

    // Status bar.
    // Also spoken by the radio and podcasts; this wording stays.
    {"Playing", L"Lecture"},
    {"Paused", L"En pause"},
    {"Stopped", L"Arrêté"},
    {"Video", L"Vidéo"},
    {"Vol", L"Vol"},
    {"REC", L"ENR"},

    // Playlist intake.
    {"files loaded", L"fichiers chargés"},
    {"No audio files found", L"Aucun fichier audio trouvé"},

    // Effect presets.
    {"Saved preset", L"Préréglage enregistré :"},
    {"(No presets saved)", L"(Aucun préréglage enregistré)"},
    {"&Delete preset", L"&Supprimer un préréglage"},
    {"&Save current as new preset...", L"&Enregistrer les réglages actuels comme préréglage..."},

    // Song history, folder and file pickers.
    {"Song copied", L"Morceau copié"},
    {"Clear all song history?", L"Effacer tout l'historique des morceaux ?"},
    {"Song History", L"Historique des titres"},
    {"Select folder to add to playlist", L"Sélectionnez le dossier à ajouter à la liste de lecture"},
    {"Order reset to alphabetical", L"Ordre alphabétique rétabli"},
    {"Could not reset the order", L"Impossible de rétablir l'ordre"},
    {"Could not remove bookmark", L"Impossible de supprimer le signet"},
    {"Hotkey could not be registered:", L"Impossible d'enregistrer le raccourci clavier :"},
    {"&Hotkeys:", L"&Raccourcis :"},
    {"Language change will fully apply after restart.",
     L"Le changement de langue sera entièrement appliqué au prochain démarrage."},
    {"Select recording output folder", L"Sélectionnez le dossier de sortie des enregistrements"},
    {"Select downloads folder", L"Sélectionnez le dossier des téléchargements"},
    {"Select yt-dlp executable", L"Sélectionnez l'exécutable yt-dlp"},
    {"Select SoundFont file", L"Sélectionnez le fichier SoundFont"},
    {"Select Impulse Response file", L"Sélectionnez le fichier de réponse impulsionnelle"},

    // Scheduler.
    {"Scheduled event ended", L"Événement planifié terminé"},
    {"Scheduled playback ended", L"Lecture planifiée terminée"},
    {"Scheduled recording ended", L"Enregistrement planifié terminé"},
    {"Scheduled event:", L"Événement planifié :"},
    {"Enabled", L"Activé"},
    {"Disabled", L"Désactivé"},
    {"Schedule removed", L"Planification supprimée"},
    {"Schedule added", L"Planification ajoutée"},
    {"Schedule updated", L"Planification mise à jour"},
    {"No schedule selected", L"Aucune planification sélectionnée"},
    {"Edit Scheduled Event", L"Modifier l'événement planifié"},
    {"Add Scheduled Event", L"Ajouter un événement planifié"},
    {"File", L"Fichier"},
    {"Radio", L"Radio"},
    {"Both", L"Les deux"},
    {"Once", L"Une fois"},
    {"Daily", L"Tous les jours"},
    {"Weekly", L"Toutes les semaines"},
    {"Weekdays", L"En semaine"},
    {"Weekends", L"Le week-end"},
    {"Monthly", L"Tous les mois"},
    {"Playback only", L"Lecture uniquement"},
    {"Recording only", L"Enregistrement uniquement"},
    {"Select Audio File", L"Sélectionner un fichier audio"},
    {"Please enter a name.", L"Veuillez saisir un nom."},
    {"Please select a file.", L"Veuillez sélectionner un fichier."},
    {"Please select a radio station.", L"Veuillez sélectionner une station de radio."},
    {"Add Schedule", L"Ajouter une planification"},
    {"Edit Schedule", L"Modifier la planification"},
    {"Failed to update scheduled event.", L"Impossible de mettre à jour l'événement planifié."},
    {"Failed to add scheduled event.", L"Impossible d'ajouter l'événement planifié."},

    // Jump to Time.
    {"Not a valid time", L"Position non valide"},

    // Bookmarks.
    {"Bookmark removed", L"Signet supprimé"},
    {"Current file", L"Fichier en cours"},
    {"All bookmarks", L"Tous les signets"},

    // Playlist Manager and playlist files.
    {"removed", L"retirés"},
    {"files pasted", L"fichiers collés"},
    {"Playlist is empty.", L"La liste de lecture est vide."},
    {"Save Playlist", L"Enregistrer la liste de lecture"},
    {"Playlist saved", L"Liste de lecture enregistrée"},
    {"Failed to save playlist.", L"Impossible d'enregistrer la liste de lecture."},

    // 3D audio and effect control.
    {"3D Audio Error", L"Erreur de l'audio 3D"},
    {"No parameters available", L"Aucun paramètre disponible"},
    {"Not available for live streams", L"Non disponible pour les flux en direct"},

    // Seek units and remembered-position lengths.
    {"1 chapter", L"1 chapitre"},
    {"1 second", L"1 seconde"},
    {"5 seconds", L"5 secondes"},
    {"10 seconds", L"10 secondes"},
    {"30 seconds", L"30 secondes"},
    {"1 minute", L"1 minute"},
    {"5 minutes", L"5 minutes"},
    {"10 minutes", L"10 minutes"},
    {"20 minutes", L"20 minutes"},
    {"30 minutes", L"30 minutes"},
    {"45 minutes", L"45 minutes"},
    {"60 minutes", L"60 minutes"},
    {"1 hour", L"1 heure"},
    {"1 track", L"1 piste"},
    {"5 tracks", L"5 pistes"},
    {"10 tracks", L"10 pistes"},

    // Help menu reports, bookmarks and shuffle.
    {"Loaded Plugins", L"Modules chargés"},
    {"Could not open readme.txt. Make sure the docs folder is present alongside Velmora.exe.",
     L"Impossible d'ouvrir readme.txt. Vérifiez que le dossier docs se trouve à côté de Velmora.exe."},
    {"Readme", L"Lisez-moi"},
    {"Bookmark added", L"Signet ajouté"},
    {"Shuffle on", L"Lecture aléatoire activée"},
    {"Shuffle off", L"Lecture aléatoire désactivée"},

    // Window creation.
    {"Error", L"Erreur"},
    {"Failed to register window class.", L"Échec de l'enregistrement de la classe de fenêtre."},
    {"Failed to create window.", L"Échec de la création de la fenêtre."},
    {"Language", L"Langue"},

    // The yt-dlp test report.
    {"Test YouTube playback", L"Tester la lecture YouTube"},
    {"yt-dlp not found.\n\n"
     "Velmora looks for it in:\n"
     "  - %LOCALAPPDATA%\\Velmora\\yt-dlp.exe\n"
     "  - <install>\\lib\\yt-dlp.exe\n"
     "  - system PATH",
     L"yt-dlp introuvable.\n\n"
     "Velmora le cherche dans :\n"
     "  - %LOCALAPPDATA%\\Velmora\\yt-dlp.exe\n"
     "  - <installation>\\lib\\yt-dlp.exe\n"
     "  - le PATH du système"},
    {"yt-dlp is working.\n\nPath: ", L"yt-dlp fonctionne.\n\nChemin : "},
    {"Version: ", L"Version : "},
    {"libmpv (for video / fallback): ", L"libmpv (vidéo / solution de secours) : "},
    {"available", L"disponible"},
    {"not available", L"non disponible"},
    {"If a YouTube video still fails, check the log file at:\n",
     L"Si une vidéo YouTube échoue encore, consultez le journal :\n"},
    // Shown in English in both languages.
    {"yt-dlp is present but failed to run.\n\nPath: ", nullptr},
};

void AddOptionsTranslations() { AddTranslationEntries(kOptions); }
