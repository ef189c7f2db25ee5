<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>EngineText</name>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>Starting the stream …</source>
        <translation>Stream wird gestartet …</translation>
    </message>
    <message>
        <source>Releasing the Sonos stream …</source>
        <translation>Sonos-Stream wird freigegeben …</translation>
    </message>
    <message>
        <source>Waiting for Sonos to fetch the stream …</source>
        <translation>Warte auf Sonos-Streamabruf …</translation>
    </message>
    <message>
        <source>%1 connected</source>
        <translation>%1 verbunden</translation>
    </message>
    <message>
        <source>Restoring the connection …</source>
        <translation>Verbindung wird wiederhergestellt …</translation>
    </message>
    <message>
        <source>Waiting for system audio</source>
        <translation>Warte auf Systemaudio</translation>
    </message>
    <message>
        <source>No active stream fetch</source>
        <translation>Kein aktiver Streamabruf</translation>
    </message>
    <message>
        <source>The encoder is waiting for usable audio</source>
        <translation>Encoder wartet auf verwertbares Audio</translation>
    </message>
    <message>
        <source>Stopping the stream …</source>
        <translation>Stream wird beendet …</translation>
    </message>
    <message>
        <source>Stream stopped</source>
        <translation>Stream beendet</translation>
    </message>
    <message>
        <source>Sonos stop pending</source>
        <translation>Sonos-Stopp ausstehend</translation>
    </message>
    <message>
        <source>Stream ended: nothing was transferred</source>
        <translation>Stream wegen fehlender Übertragung beendet</translation>
    </message>
    <message>
        <source>Sonos is playing another source</source>
        <translation>Sonos spielt eine andere Quelle</translation>
    </message>
    <message>
        <source>Encoder failed</source>
        <translation>Encoder ausgefallen</translation>
    </message>
    <message>
        <source>Start failed</source>
        <translation>Start fehlgeschlagen</translation>
    </message>
    <message>
        <source>TCP port in use</source>
        <translation>TCP-Port belegt</translation>
    </message>
    <message>
        <source>Sonos coordinator found</source>
        <translation>Sonos-Koordinator gefunden</translation>
    </message>
    <message>
        <source>Connection check failed</source>
        <translation>Verbindungsprüfung fehlgeschlagen</translation>
    </message>
    <message>
        <source>WAV direct</source>
        <translation>WAV direkt</translation>
    </message>
    <message>
        <source>FLAC 24 bit</source>
        <translation>FLAC 24 Bit</translation>
    </message>
    <message>
        <source>MP3 radio</source>
        <translation>MP3-Radio</translation>
    </message>
    <message>
        <source>The volume could not be read.</source>
        <translation>Lautstärke konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The volume could not be set.</source>
        <translation>Lautstärke konnte nicht gesetzt werden.</translation>
    </message>
    <message>
        <source>Operation cancelled.</source>
        <translation>Vorgang abgebrochen.</translation>
    </message>
    <message>
        <source>Unknown error.</source>
        <translation>Unbekannter Fehler.</translation>
    </message>
    <message>
        <source>%1 on %2:1400: %3</source>
        <translation>%1 auf %2:1400: %3</translation>
    </message>
    <message>
        <source>%1 on %2: Sonos error %3 %4</source>
        <translation>%1 auf %2: Sonos-Fehler %3 %4</translation>
    </message>
    <message>
        <source>%1 on %2: HTTP %3 or invalid SOAP XML.</source>
        <translation>%1 auf %2: HTTP %3 oder ungültiges SOAP-XML.</translation>
    </message>
    <message>
        <source>Enter a valid IPv4 address.</source>
        <translation>Eine gültige IPv4-Adresse eingeben.</translation>
    </message>
    <message>
        <source>Enter a valid Sonos IPv4 address.</source>
        <translation>Gib eine gültige Sonos-IPv4-Adresse ein.</translation>
    </message>
    <message>
        <source>Invalid coordinator IP.</source>
        <translation>Ungültige Koordinator-IP.</translation>
    </message>
    <message>
        <source>Invalid group volume or coordinator IP.</source>
        <translation>Ungültige Gruppenlautstärke oder Koordinator-IP.</translation>
    </message>
    <message>
        <source>Invalid XML reply from Sonos.</source>
        <translation>Ungültige XML-Antwort von Sonos.</translation>
    </message>
    <message>
        <source>GetZoneGroupState returned no group topology.</source>
        <translation>GetZoneGroupState lieferte keine Gruppentopologie.</translation>
    </message>
    <message>
        <source>The Sonos group topology is invalid.</source>
        <translation>Sonos-Gruppentopologie ist ungültig.</translation>
    </message>
    <message>
        <source>No reachable group coordinator in the topology for %1. For a stereo pair, try the other IP as well.</source>
        <translation>Kein erreichbarer Gruppenkoordinator in der Topologie für %1. Bei einem Stereopaar auch die andere IP probieren.</translation>
    </message>
    <message>
        <source>The Sonos device description could not be read.</source>
        <translation>Sonos-Gerätebeschreibung konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Sonos reports no room name for %1.</source>
        <translation>Sonos meldet für %1 keinen Raumnamen.</translation>
    </message>
    <message>
        <source>Sonos reports no current playback source.</source>
        <translation>Sonos meldet keine aktuelle Wiedergabequelle.</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>Sonos still holds the old stream open (%1).</source>
        <translation>Sonos hält den alten Stream noch geöffnet (%1).</translation>
    </message>
    <message>
        <source>Sonos reports no valid group volume.</source>
        <translation>Sonos meldet keine gültige Gruppenlautstärke.</translation>
    </message>
    <message>
        <source>FLAC 24 bit needs libFLAC. To install it: sudo apt install libflac12</source>
        <translation>Für FLAC 24 Bit wird libFLAC benötigt. Installation: sudo apt install libflac12</translation>
    </message>
    <message>
        <source>libFLAC could not be loaded: %1</source>
        <translation>libFLAC konnte nicht geladen werden: %1</translation>
    </message>
    <message>
        <source>unknown loading error</source>
        <translation>Unbekannter Ladefehler</translation>
    </message>
    <message>
        <source>libFLAC: the function symbol %1 is missing.</source>
        <translation>libFLAC: Funktionssymbol %1 fehlt.</translation>
    </message>
    <message>
        <source>The FLAC encoder could not be created.</source>
        <translation>FLAC-Encoder konnte nicht angelegt werden.</translation>
    </message>
    <message>
        <source>The FLAC encoder could not be started.</source>
        <translation>FLAC-Encoder konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>FLAC could not produce audio data.</source>
        <translation>FLAC konnte keine Audiodaten erzeugen.</translation>
    </message>
    <message>
        <source>HTTP server ended.</source>
        <translation>HTTP-Server beendet.</translation>
    </message>
    <message>
        <source>Invalid address for the HTTP listener: %1.</source>
        <translation>Ungültige Adresse für den HTTP-Listener: %1.</translation>
    </message>
    <message>
        <source>HTTP listener %1: %2</source>
        <translation>HTTP-Listener %1: %2</translation>
    </message>
    <message>
        <source>The HTTP listener was already started or ended.</source>
        <translation>Der HTTP-Listener wurde bereits gestartet oder beendet.</translation>
    </message>
    <message>
        <source>The HTTP server did not become ready in time.</source>
        <translation>HTTP-Server wurde nicht rechtzeitig bereit.</translation>
    </message>
    <message>
        <source>The HTTP listener is not ready for a new session.</source>
        <translation>Der HTTP-Listener ist für eine neue Sitzung nicht bereit.</translation>
    </message>
    <message>
        <source>TCP port %1 on %2 is already in use. Quit an older Kelmora that may still be running, or look for the process in a terminal with: lsof -nP -iTCP:%1 -sTCP:LISTEN
If you change the port in the settings, Sonos must be able to reach the new port.</source>
        <translation>TCP-Port %1 auf %2 ist bereits belegt. Beende eine eventuell noch laufende ältere Kelmora oder prüfe den Prozess im Terminal mit: lsof -nP -iTCP:%1 -sTCP:LISTEN
Wenn du den Port in den Einstellungen änderst, muss Sonos den neuen Port erreichen können.</translation>
    </message>
    <message>
        <source>FFmpeg is missing. Install it in a terminal with: sudo apt install ffmpeg</source>
        <translation>FFmpeg fehlt. Im Terminal installieren mit: sudo apt install ffmpeg</translation>
    </message>
    <message>
        <source>FFmpeg is missing for the MP3 mode.</source>
        <translation>FFmpeg fehlt für den MP3-Modus.</translation>
    </message>
    <message>
        <source>The FFmpeg pipe could not be switched to non-blocking mode.</source>
        <translation>FFmpeg-Pipe konnte nicht auf nichtblockierenden Betrieb gestellt werden.</translation>
    </message>
    <message>
        <source>The FFmpeg pipe could not be set up for safe writing.</source>
        <translation>FFmpeg-Pipe konnte nicht für sicheren Schreibzugriff konfiguriert werden.</translation>
    </message>
    <message>
        <source>FFmpeg ended (status %1).</source>
        <translation>FFmpeg beendet (Status %1).</translation>
    </message>
    <message>
        <source>PCM could not be handed to FFmpeg.</source>
        <translation>PCM konnte nicht an FFmpeg übergeben werden.</translation>
    </message>
    <message>
        <source>Creating the sound server capture</source>
        <translation>Soundserver-Aufnahme anlegen</translation>
    </message>
    <message>
        <source>Reading the capture format</source>
        <translation>Aufnahmeformat lesen</translation>
    </message>
    <message>
        <source>Creating the private audio device</source>
        <translation>Privates Audiogerät anlegen</translation>
    </message>
    <message>
        <source>Registering the audio callback</source>
        <translation>Audio-Callback registrieren</translation>
    </message>
    <message>
        <source>Starting the audio capture</source>
        <translation>Audioaufnahme starten</translation>
    </message>
    <message>
        <source>The sound server delivers no supported stereo float32 format.</source>
        <translation>Der Soundserver liefert kein unterstütztes Stereo-Float32-Format.</translation>
    </message>
    <message>
        <source>Unexpected PCM frame format.</source>
        <translation>Unerwartetes PCM-Frameformat.</translation>
    </message>
    <message>
        <source>The audio buffer could not be created.</source>
        <translation>Audiopuffer konnte nicht angelegt werden.</translation>
    </message>
    <message>
        <source>The audio callback is missing.</source>
        <translation>Audio-Callback fehlt.</translation>
    </message>
    <message>
        <source>The audio buffer is missing.</source>
        <translation>Audiopuffer fehlt.</translation>
    </message>
    <message>
        <source>The UDP route probe could not be created.</source>
        <translation>UDP-Routenprobe konnte nicht angelegt werden.</translation>
    </message>
    <message>
        <source>No IPv4 route to %1.</source>
        <translation>Keine IPv4-Route zu %1.</translation>
    </message>
    <message>
        <source>The local IPv4 address could not be determined.</source>
        <translation>Lokale IPv4-Adresse konnte nicht ermittelt werden.</translation>
    </message>
    <message>
        <source>The computer&apos;s address must be an IPv4 address.</source>
        <translation>Die PC-Adresse muss eine IPv4-Adresse sein.</translation>
    </message>
    <message>
        <source>HTTP port: enter 1024 to 65535.</source>
        <translation>HTTP-Port: 1024 bis 65535 eingeben.</translation>
    </message>
    <message>
        <source>%1 expects 44.1 or 48 kHz. Choose a matching output rate on the computer, or MP3 radio.</source>
        <translation>%1 erwartet 44,1 oder 48 kHz. Wähle eine passende PC-Ausgaberate oder MP3-Radio.</translation>
    </message>
    <message>
        <source>Stop the running stream first.</source>
        <translation>Beende zuerst den laufenden Stream.</translation>
    </message>
    <message>
        <source>This IP address is already saved.</source>
        <translation>Diese IP-Adresse ist bereits gespeichert.</translation>
    </message>
    <message>
        <source>The speaker list could not be saved.</source>
        <translation>Die Lautsprecherliste konnte nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>%1 failed (error %2). Check that PulseAudio or PipeWire is running.</source>
        <translation>%1 fehlgeschlagen (Fehler %2). Prüfe, ob PulseAudio oder PipeWire läuft.</translation>
    </message>
    <message>
        <source>No error.</source>
        <translation>Kein Fehler.</translation>
    </message>
    <message>
        <source>Unsupported protocol.</source>
        <translation>Nicht unterstütztes Protokoll.</translation>
    </message>
    <message>
        <source>Invalid URL.</source>
        <translation>Ungültige URL.</translation>
    </message>
    <message>
        <source>The host name could not be resolved.</source>
        <translation>Der Hostname konnte nicht aufgelöst werden.</translation>
    </message>
    <message>
        <source>Connection failed.</source>
        <translation>Verbindung fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Invalid reply from the server.</source>
        <translation>Ungültige Antwort vom Server.</translation>
    </message>
    <message>
        <source>The reply was not transferred completely.</source>
        <translation>Die Antwort wurde nicht vollständig übertragen.</translation>
    </message>
    <message>
        <source>Not enough memory.</source>
        <translation>Nicht genügend Arbeitsspeicher.</translation>
    </message>
    <message>
        <source>The request timed out.</source>
        <translation>Zeitüberschreitung der Anfrage.</translation>
    </message>
    <message>
        <source>The server closed the connection without a reply.</source>
        <translation>Der Server hat die Verbindung ohne Antwort geschlossen.</translation>
    </message>
    <message>
        <source>Error sending the data.</source>
        <translation>Fehler beim Senden der Daten.</translation>
    </message>
    <message>
        <source>Error receiving the data.</source>
        <translation>Fehler beim Empfangen der Daten.</translation>
    </message>
    <message>
        <source>Unknown encoding of the reply.</source>
        <translation>Unbekannte Kodierung der Antwort.</translation>
    </message>
    <message>
        <source>The reply is too large.</source>
        <translation>Die Antwort ist zu groß.</translation>
    </message>
    <message>
        <source>Too many redirects.</source>
        <translation>Zu viele Weiterleitungen.</translation>
    </message>
    <message>
        <source>Connection refused.</source>
        <translation>Verbindung abgelehnt.</translation>
    </message>
    <message>
        <source>The connection timed out.</source>
        <translation>Zeitüberschreitung der Verbindung.</translation>
    </message>
    <message>
        <source>Host unreachable.</source>
        <translation>Host nicht erreichbar.</translation>
    </message>
    <message>
        <source>The host is down.</source>
        <translation>Host ist nicht aktiv.</translation>
    </message>
    <message>
        <source>Network unreachable.</source>
        <translation>Netzwerk nicht erreichbar.</translation>
    </message>
    <message>
        <source>The network is down.</source>
        <translation>Netzwerk ist nicht aktiv.</translation>
    </message>
    <message>
        <source>Connection reset by the peer.</source>
        <translation>Verbindung vom Gegenüber zurückgesetzt.</translation>
    </message>
    <message>
        <source>Connection aborted.</source>
        <translation>Verbindung abgebrochen.</translation>
    </message>
    <message>
        <source>Not connected.</source>
        <translation>Keine Verbindung.</translation>
    </message>
    <message>
        <source>The connection was broken.</source>
        <translation>Die Verbindung wurde unterbrochen.</translation>
    </message>
    <message>
        <source>The address is already in use.</source>
        <translation>Adresse wird bereits verwendet.</translation>
    </message>
    <message>
        <source>The requested address is not available.</source>
        <translation>Die angeforderte Adresse ist nicht verfügbar.</translation>
    </message>
    <message>
        <source>Access denied.</source>
        <translation>Zugriff verweigert.</translation>
    </message>
    <message>
        <source>Operation not permitted.</source>
        <translation>Vorgang nicht zulässig.</translation>
    </message>
    <message>
        <source>No such file or directory.</source>
        <translation>Datei oder Verzeichnis nicht gefunden.</translation>
    </message>
    <message>
        <source>Too many open files.</source>
        <translation>Zu viele offene Dateien.</translation>
    </message>
    <message>
        <source>Too many open files in the system.</source>
        <translation>Zu viele offene Dateien im System.</translation>
    </message>
    <message>
        <source>Invalid argument.</source>
        <translation>Ungültiges Argument.</translation>
    </message>
    <message>
        <source>Resource temporarily unavailable.</source>
        <translation>Ressource vorübergehend nicht verfügbar.</translation>
    </message>
    <message>
        <source>Interrupted system call.</source>
        <translation>Unterbrochener Systemaufruf.</translation>
    </message>
    <message>
        <source>Bad file descriptor.</source>
        <translation>Ungültiger Dateideskriptor.</translation>
    </message>
    <message>
        <source>The program cannot be executed.</source>
        <translation>Programm kann nicht ausgeführt werden.</translation>
    </message>
    <message>
        <source>Invalid header line in the request.</source>
        <translation>Ungültige Kopfzeile in der Anfrage.</translation>
    </message>
    <message>
        <source>Unsupported HTTP method %1.</source>
        <translation>Nicht unterstützte HTTP-Methode %1.</translation>
    </message>
    <message>
        <source>%1 Mbit/s</source>
        <translation>%1 Mbit/s</translation>
    </message>
    <message>
        <source>Sonos room: %1
Coordinator: %2:1400
Group addresses: %3
Computer stream: %4</source>
        <translation>Sonos-Raum: %1
Koordinator: %2:1400
Adressen der Gruppe: %3
PC-Stream: %4</translation>
    </message>
    <message>
        <source>No answer yet</source>
        <translation>Noch keine Rückmeldung</translation>
    </message>
    <message>
        <source>%1 from %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source>Tap: %1 Hz, %2 PCM frames</source>
        <translation>Tap: %1 Hz, %2 PCM-Frames</translation>
    </message>
    <message>
        <source>Dropped: %1 PCM frames</source>
        <translation>Verworfen: %1 PCM-Frames</translation>
    </message>
    <message>
        <source>Produced: %1 bytes of audio</source>
        <translation>Erzeugt: %1 Bytes Audio</translation>
    </message>
    <message numerus="yes">
        <source>HTTP: %n active fetch(es), %1 GET/HEAD</source>
        <translation>
            <numerusform>HTTP: %n aktive Abrufe, %1 GET/HEAD</numerusform>
            <numerusform>HTTP: %n aktive Abrufe, %1 GET/HEAD</numerusform>
        </translation>
    </message>
    <message>
        <source>Handed to TCP: %1 bytes · %2</source>
        <translation>An TCP übergeben: %1 Bytes · %2</translation>
    </message>
    <message>
        <source>Slow fetches cut off: %1</source>
        <translation>Langsame Abrufe getrennt: %1</translation>
    </message>
    <message>
        <source>Last request: %1</source>
        <translation>Letzte Anfrage: %1</translation>
    </message>
    <message>
        <source>Sonos transport: %1</source>
        <translation>Sonos-Transport: %1</translation>
    </message>
    <message>
        <source>Previous Sonos session: %1</source>
        <translation>Vorherige Sonos-Sitzung: %1</translation>
    </message>
    <message>
        <source>Cleaning up on Sonos: %1</source>
        <translation>Aufräumen auf Sonos: %1</translation>
    </message>
    <message>
        <source>Sonos stop: %1</source>
        <translation>Sonos-Stopp: %1</translation>
    </message>
    <message>
        <source>Fetch requested again (attempt %1 of %2)</source>
        <translation>Abruf neu angefordert (Versuch %1 von %2)</translation>
    </message>
    <message>
        <source>Start sound on the computer and check the default output.</source>
        <translation>Ton am PC starten und die Standardausgabe prüfen.</translation>
    </message>
    <message>
        <source>Check Sonos → computer on TCP %1 and the group&apos;s state.</source>
        <translation>Prüfe Sonos → PC auf TCP %1 und den Gruppenzustand.</translation>
    </message>
    <message>
        <source>Check Sonos to see the coordinator and the route.</source>
        <translation>Sonos prüfen, um den Koordinator und die Route zu sehen.</translation>
    </message>
    <message>
        <source>Stream mode: %1</source>
        <translation>Streammodus: %1</translation>
    </message>
    <message>
        <source>FFmpeg: %1</source>
        <translation>FFmpeg: %1</translation>
    </message>
    <message>
        <source>At most %1 speakers can be saved.</source>
        <translation>Es können höchstens %1 Lautsprecher gespeichert werden.</translation>
    </message>
    <message>
        <source>The speaker list would be too large. Choose a shorter name.</source>
        <translation>Die Lautsprecherliste wäre zu groß. Wähle einen kürzeren Namen.</translation>
    </message>
    <message>
        <source>The name may be at most %1 characters long.</source>
        <translation>Der Name darf höchstens %1 Zeichen lang sein.</translation>
    </message>
    <message>
        <source>Paused at the speaker</source>
        <translation>Am Lautsprecher angehalten</translation>
    </message>
    <message>
        <source>Stream ended after a 30-minute pause</source>
        <translation>Stream nach 30 Minuten Pause beendet</translation>
    </message>
    <message>
        <source>Fetch %1: %2 ms behind, %3 ms skipped</source>
        <translation>Abruf %1: %2 ms Rückstand, %3 ms übersprungen</translation>
    </message>
    <message>
        <source>Sound server unreachable – the stream goes on with silence</source>
        <translation>Soundserver nicht erreichbar – Stream läuft mit Stille weiter</translation>
    </message>
    <message>
        <source>Sound server unreachable – connecting again (attempt %1) …</source>
        <translation>Soundserver nicht erreichbar – neue Verbindung (Versuch %1) …</translation>
    </message>
    <message>
        <source>Stream ended: sound server unreachable</source>
        <translation>Stream beendet: Soundserver nicht erreichbar</translation>
    </message>
    <message>
        <source>%1: The sound server does not answer (error %2). Check that PulseAudio or PipeWire is running.</source>
        <translation>%1: Der Soundserver antwortet nicht (Fehler %2). Prüfe, ob PulseAudio oder PipeWire läuft.</translation>
    </message>
    <message>
        <source>Sound server</source>
        <translation>Soundserver</translation>
    </message>
    <message>
        <source>The speaker at %1 does not answer.</source>
        <translation>Der Lautsprecher unter %1 antwortet nicht.</translation>
    </message>
    <message>
        <source>This computer does not reach the room of the speaker at %1.</source>
        <translation>Dieser PC erreicht den Raum des Lautsprechers unter %1 nicht.</translation>
    </message>
    <message>
        <source>The device at %1 does not answer as a Sonos speaker does.</source>
        <translation>Das Gerät unter %1 antwortet nicht wie ein Sonos-Lautsprecher.</translation>
    </message>
    <message>
        <source>The speaker at %1 could not be checked.</source>
        <translation>Der Lautsprecher unter %1 konnte nicht geprüft werden.</translation>
    </message>
    <message>
        <source>Cannot be checked: only IPv4 addresses, without a port</source>
        <translation>Nicht prüfbar: nur IPv4-Adressen, ohne Port</translation>
    </message>
</context>
<context>
    <name>FormatChoices</name>
    <message>
        <source>PCM · 16 bit · low latency</source>
        <translation>PCM · 16 Bit · geringe Verzögerung</translation>
    </message>
    <message>
        <source>Uncompressed sound with low latency.</source>
        <translation>Unkomprimierter Ton mit geringer Verzögerung.</translation>
    </message>
    <message>
        <source>Lossless · 24 bit · experimental</source>
        <translation>Verlustfrei · 24 Bit · experimentell</translation>
    </message>
    <message>
        <source>Experimental 24-bit mode. Needs libFLAC.</source>
        <translation>Experimenteller 24-Bit-Modus. Benötigt libFLAC.</translation>
    </message>
    <message>
        <source>160 kbit/s · compatible radio mode</source>
        <translation>160 kbit/s · kompatibler Radiomodus</translation>
    </message>
    <message>
        <source>Compatible radio mode. Needs FFmpeg.</source>
        <translation>Kompatibler Radiomodus. Benötigt FFmpeg.</translation>
    </message>
</context>
<context>
    <name>kelmora::AppLifecycle</name>
    <message>
        <source>Kelmora – Setup</source>
        <translation>Kelmora – Einrichtung</translation>
    </message>
    <message>
        <source>Kelmora – Overview</source>
        <translation>Kelmora – Übersicht</translation>
    </message>
</context>
<context>
    <name>kelmora::AudioStep</name>
    <message>
        <source>Allow system audio</source>
        <translation>Systemaudio freigeben</translation>
    </message>
    <message>
        <source>Click Test tone to check the system audio capture. For this test the sound stays on your computer.</source>
        <translation>Klicke auf Testton, um die Systemaudio-Aufnahme zu prüfen. Der Ton bleibt für diesen Test auf deinem PC.</translation>
    </message>
    <message>
        <source>Start test tone</source>
        <translation>Testton starten</translation>
    </message>
    <message>
        <source>Checking the audio …</source>
        <translation>Audio wird geprüft …</translation>
    </message>
    <message>
        <source>Stream format</source>
        <translation>Streamformat</translation>
    </message>
    <message>
        <source>System audio received</source>
        <translation>Systemaudio empfangen</translation>
    </message>
    <message>
        <source>%1 Hz</source>
        <translation>%1 Hz</translation>
    </message>
    <message>
        <source>No audio signal received</source>
        <translation>Kein Audiosignal empfangen</translation>
    </message>
    <message>
        <source>Play sound on your computer and check that it plays on the default output.</source>
        <translation>Spiele Ton auf deinem PC ab und prüfe, ob er auf der Standardausgabe läuft.</translation>
    </message>
    <message>
        <source>The audio capture could not be started</source>
        <translation>Audioaufnahme konnte nicht gestartet werden</translation>
    </message>
</context>
<context>
    <name>kelmora::BusyIndicator</name>
    <message>
        <source>Loading</source>
        <translation>Wird geladen</translation>
    </message>
</context>
<context>
    <name>kelmora::DashboardEmptyState</name>
    <message>
        <source>Choose a Sonos output</source>
        <translation>Sonos-Ausgabe auswählen</translation>
    </message>
    <message>
        <source>Save the IP address of a speaker or choose an output in the sidebar.</source>
        <translation>Speichere die IP-Adresse eines Lautsprechers oder wähle eine Ausgabe in der Seitenleiste.</translation>
    </message>
    <message>
        <source>Add speaker</source>
        <translation>Lautsprecher hinzufügen</translation>
    </message>
</context>
<context>
    <name>kelmora::DashboardSidebar</name>
    <message>
        <source>Saved outputs</source>
        <translation>Gespeicherte Ausgaben</translation>
    </message>
    <message>
        <source>Add speaker</source>
        <translation>Lautsprecher hinzufügen</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>The saved speaker list is too large and was not loaded.</source>
        <translation>Die gespeicherte Lautsprecherliste ist zu groß und wurde nicht geladen.</translation>
    </message>
    <message>
        <source>The saved speaker list could not be read.</source>
        <translation>Die gespeicherte Lautsprecherliste konnte nicht gelesen werden.</translation>
    </message>
    <message numerus="yes">
        <source>%n saved speaker(s) could not be read and are missing from the list.</source>
        <translation>
            <numerusform>Ein gespeicherter Lautsprecher konnte nicht gelesen werden und fehlt in der Liste.</numerusform>
            <numerusform>%n gespeicherte Lautsprecher konnten nicht gelesen werden und fehlen in der Liste.</numerusform>
        </translation>
    </message>
    <message>
        <source>The saved speaker list could not be read completely.</source>
        <translation>Die gespeicherte Lautsprecherliste war nicht vollständig lesbar.</translation>
    </message>
    <message>
        <source>%1 A copy is in %2.</source>
        <translation>%1 Eine Kopie liegt in %2.</translation>
    </message>
</context>
<context>
    <name>kelmora::DashboardView</name>
    <message>
        <source>Playback</source>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <source>Stream format</source>
        <translation>Streamformat</translation>
    </message>
    <message>
        <source>Diagnostics</source>
        <translation>Diagnose</translation>
    </message>
    <message>
        <source>Remove speaker?</source>
        <translation>Lautsprecher entfernen?</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Change failed</source>
        <translation>Änderung fehlgeschlagen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>%1 will be removed from your saved list.</source>
        <translation>%1 wird aus deiner gespeicherten Liste entfernt.</translation>
    </message>
</context>
<context>
    <name>kelmora::DiagnosticsBody</name>
    <message>
        <source>Check Sonos</source>
        <translation>Sonos prüfen</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Copied</source>
        <translation>Kopiert</translation>
    </message>
</context>
<context>
    <name>kelmora::FormatPicker</name>
    <message>
        <source>Stream format</source>
        <translation>Streamformat</translation>
    </message>
</context>
<context>
    <name>kelmora::MediaPlayer</name>
    <message>
        <source>Computer audio</source>
        <translation>PC-Systemaudio</translation>
    </message>
</context>
<context>
    <name>kelmora::NetworkSpeakerList</name>
    <message>
        <source>Found on the network</source>
        <translation>Im Netzwerk gefunden</translation>
    </message>
    <message>
        <source>Search again</source>
        <translation>Erneut suchen</translation>
    </message>
    <message>
        <source>No speakers found</source>
        <translation>Keine Lautsprecher gefunden</translation>
    </message>
</context>
<context>
    <name>kelmora::NetworkSpeakerRow</name>
    <message numerus="yes">
        <source>%n speaker(s)</source>
        <translation>
            <numerusform>%n Lautsprecher</numerusform>
            <numerusform>%n Lautsprecher</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 · with %2</source>
        <translation>%1 · mit %2</translation>
    </message>
</context>
<context>
    <name>kelmora::PanelView</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Computer buffer</source>
        <translation>PC-Puffer</translation>
    </message>
    <message>
        <source>Diagnostics</source>
        <translation>Diagnose</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Ausgabe</translation>
    </message>
    <message>
        <source>Manage speakers</source>
        <translation>Lautsprecher verwalten</translation>
    </message>
    <message>
        <source>Stream format</source>
        <translation>Streamformat</translation>
    </message>
    <message>
        <source>Mute the computer&apos;s speakers during the stream</source>
        <translation>PC-Lautsprecher während des Streams stummschalten</translation>
    </message>
    <message>
        <source>Limit for the PCM backlog on the computer</source>
        <translation>Grenze für den PCM-Rückstau auf dem PC</translation>
    </message>
    <message>
        <source>Open the setup assistant</source>
        <translation>Einrichtungsassistent öffnen</translation>
    </message>
    <message>
        <source>Sonos IP</source>
        <translation>Sonos-IP</translation>
    </message>
    <message>
        <source>Computer IP</source>
        <translation>PC-IP</translation>
    </message>
    <message>
        <source>HTTP port</source>
        <translation>HTTP-Port</translation>
    </message>
    <message>
        <source>IPv4 address</source>
        <translation>IPv4-Adresse</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>Quit the app</source>
        <translation>App beenden</translation>
    </message>
    <message>
        <source>Sonos output</source>
        <translation>Sonos-Ausgabe</translation>
    </message>
    <message>
        <source>Choose a speaker</source>
        <translation>Lautsprecher auswählen</translation>
    </message>
</context>
<context>
    <name>kelmora::RoomHeader</name>
    <message>
        <source>Edit speaker</source>
        <translation>Lautsprecher bearbeiten</translation>
    </message>
</context>
<context>
    <name>kelmora::SetupSidebar</name>
    <message>
        <source>Welcome</source>
        <translation>Willkommen</translation>
    </message>
    <message>
        <source>Sonos output</source>
        <translation>Sonos-Ausgabe</translation>
    </message>
    <message>
        <source>System audio</source>
        <translation>Systemaudio</translation>
    </message>
</context>
<context>
    <name>kelmora::SetupView</name>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Set up later</source>
        <translation>Später einrichten</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Set up</source>
        <translation>Einrichten</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
</context>
<context>
    <name>kelmora::SpeakerEditor</name>
    <message>
        <source>Edit speaker</source>
        <translation>Lautsprecher bearbeiten</translation>
    </message>
    <message>
        <source>Add speaker</source>
        <translation>Lautsprecher hinzufügen</translation>
    </message>
    <message>
        <source>For a stereo pair, the IP address of either speaker is enough.</source>
        <translation>Bei einem Stereopaar genügt die IP-Adresse eines der beiden Lautsprecher.</translation>
    </message>
    <message>
        <source>Check connection</source>
        <translation>Verbindung prüfen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Room name (optional)</source>
        <translation>Raumname (optional)</translation>
    </message>
    <message>
        <source>e.g. 192.168.1.25</source>
        <translation>z. B. 192.168.1.25</translation>
    </message>
    <message>
        <source>Sonos IPv4 address</source>
        <translation>Sonos-IPv4-Adresse</translation>
    </message>
    <message>
        <source>%1 reachable · %2</source>
        <translation>%1 erreichbar · %2</translation>
    </message>
    <message>
        <source>Checking …</source>
        <translation>Prüfe …</translation>
    </message>
</context>
<context>
    <name>kelmora::SpeakerStep</name>
    <message>
        <source>https://support.sonos.com/en-us/search?query=IP%20address</source>
        <translation>https://support.sonos.com/de-de/search?query=IP-Adresse</translation>
    </message>
    <message>
        <source>Where should the sound play?</source>
        <translation>Wo soll der Ton laufen?</translation>
    </message>
    <message>
        <source>Enter the local IPv4 address of a Sonos speaker. For a stereo pair, either of the two addresses will do.</source>
        <translation>Gib die lokale IPv4-Adresse eines Sonos-Lautsprechers ein. Bei einem Stereopaar genügt eine der beiden Adressen.</translation>
    </message>
    <message>
        <source>Find the Sonos IP address</source>
        <translation>Sonos-IP-Adresse finden</translation>
    </message>
    <message>
        <source>Check connection</source>
        <translation>Verbindung prüfen</translation>
    </message>
    <message>
        <source>Asking Sonos …</source>
        <translation>Sonos wird abgefragt …</translation>
    </message>
    <message>
        <source>e.g. 192.168.1.25</source>
        <translation>z. B. 192.168.1.25</translation>
    </message>
    <message>
        <source>Sonos IPv4 address</source>
        <translation>Sonos-IPv4-Adresse</translation>
    </message>
    <message>
        <source>%1 reachable</source>
        <translation>%1 erreichbar</translation>
    </message>
    <message>
        <source>Sonos %1 · computer %2</source>
        <translation>Sonos %1 · PC %2</translation>
    </message>
</context>
<context>
    <name>kelmora::StartAtLoginSwitch</name>
    <message>
        <source>Start at login</source>
        <translation>Beim Anmelden starten</translation>
    </message>
</context>
<context>
    <name>kelmora::StreamButton</name>
    <message>
        <source>Stop stream</source>
        <translation>Stream stoppen</translation>
    </message>
    <message>
        <source>Start stream</source>
        <translation>Stream starten</translation>
    </message>
</context>
<context>
    <name>kelmora::StreamEndNotice</name>
    <message>
        <source>Open dashboard</source>
        <translation>Dashboard öffnen</translation>
    </message>
    <message>
        <source>Stream ended</source>
        <translation>Stream beendet</translation>
    </message>
    <message>
        <source>Start failed</source>
        <translation>Start fehlgeschlagen</translation>
    </message>
    <message>
        <source>The stream to %1 was stopped because nothing was transferred for 30 seconds.</source>
        <translation>Der Stream zu %1 wurde beendet, weil 30 Sekunden lang nichts übertragen wurde.</translation>
    </message>
    <message>
        <source>%1 is now playing another source, so the stream was stopped.</source>
        <translation>%1 spielt jetzt eine andere Quelle, darum wurde der Stream beendet.</translation>
    </message>
    <message>
        <source>The stream to %1 was stopped because the system audio capture failed.</source>
        <translation>Der Stream zu %1 wurde beendet, weil die Systemaudio-Aufnahme ausgefallen ist.</translation>
    </message>
    <message>
        <source>The stream to %1 was stopped because the encoder failed.</source>
        <translation>Der Stream zu %1 wurde beendet, weil der Encoder ausgefallen ist.</translation>
    </message>
    <message>
        <source>The stream to %1 could not be started.</source>
        <translation>Der Stream zu %1 konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>The stream to %1 could not be started because its TCP port is in use.</source>
        <translation>Der Stream zu %1 konnte nicht gestartet werden, weil sein TCP-Port belegt ist.</translation>
    </message>
    <message>
        <source>The stream to %1 could not be started because TCP port %2 is in use.</source>
        <translation>Der Stream zu %1 konnte nicht gestartet werden, weil der TCP-Port %2 belegt ist.</translation>
    </message>
    <message>
        <source>The stream to %1 was stopped because it was paused at the speaker for 30 minutes.</source>
        <translation>Der Stream zu %1 wurde beendet, weil er 30 Minuten lang am Lautsprecher angehalten war.</translation>
    </message>
    <message>
        <source>The stream to %1 was stopped because the sound server could not be reached.</source>
        <translation>Der Stream zu %1 wurde beendet, weil der Soundserver nicht erreichbar war.</translation>
    </message>
</context>
<context>
    <name>kelmora::TrayMenu</name>
    <message>
        <source>Open the overview</source>
        <translation>Übersicht öffnen</translation>
    </message>
    <message>
        <source>Setup</source>
        <translation>Einrichtung</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Stop stream</source>
        <translation>Stream stoppen</translation>
    </message>
    <message>
        <source>Start stream</source>
        <translation>Stream starten</translation>
    </message>
</context>
<context>
    <name>kelmora::VolumeRow</name>
    <message>
        <source>Read again</source>
        <translation>Erneut lesen</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>%1%</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Lautstärke</translation>
    </message>
    <message>
        <source>Sonos volume</source>
        <translation>Sonos-Lautstärke</translation>
    </message>
    <message>
        <source>Reading …</source>
        <translation>Wird gelesen …</translation>
    </message>
    <message>
        <source>Not available</source>
        <translation>Nicht verfügbar</translation>
    </message>
</context>
<context>
    <name>kelmora::WelcomeStep</name>
    <message>
        <source>Welcome to Kelmora</source>
        <translation>Willkommen bei Kelmora</translation>
    </message>
    <message>
        <source>Send your computer&apos;s sound straight to your Sonos speakers.</source>
        <translation>Übertrage den Ton deines PCs direkt an deine Sonos-Lautsprecher.</translation>
    </message>
    <message>
        <source>Choose a Sonos output</source>
        <translation>Sonos-Ausgabe auswählen</translation>
    </message>
    <message>
        <source>Choose your room and check the connection.</source>
        <translation>Wähle deinen Raum und prüfe die Verbindung.</translation>
    </message>
    <message>
        <source>Test the system audio</source>
        <translation>Systemaudio testen</translation>
    </message>
    <message>
        <source>A test tone checks that the computer delivers audio to the app.</source>
        <translation>Ein Testton prüft, ob der PC Audio an die App liefert.</translation>
    </message>
    <message>
        <source>Start in the system tray</source>
        <translation>Im Systembereich starten</translation>
    </message>
    <message>
        <source>From there you control the stream and the Sonos volume.</source>
        <translation>Dort steuerst du den Stream und die Sonos-Lautstärke.</translation>
    </message>
</context>
</TS>
