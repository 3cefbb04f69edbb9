// The messages of the application shell and its smaller dialogs. The
// Options dialog's pages are in translations_menus.cpp, with the dialogs.
#include "foundation/localisation.h"

// {key, French (null: English only), English when it is not the key}
static const TranslationEntry kOptions[] = {
    // Status bar; also spoken by the radio and podcasts.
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
    {"Failed to add bookmark", L"Impossible d'ajouter le signet"},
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

// Rows here carry two values, key and French, unlike the three-value rows of the menus and
// messages tables. Some keys repeat ones in kMessages with other wording, such as "Saved preset"
// (here with a trailing colon) and "3D Audio Error". The text that is shown therefore depends on
// AddTranslationEntries and on the order of the Add calls.
void AddOptionsTranslations() { AddTranslationEntries(kOptions); }
// The span views the static array, which lives for the whole run, so a caller may keep the span.
// The rows cannot be changed through it.
std::span<const TranslationEntry> OptionsTranslationRows() { return kOptions; }
