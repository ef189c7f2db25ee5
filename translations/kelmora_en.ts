<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>EngineText</name>
    <message>
        <source>Ready</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Starting the stream …</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Releasing the Sonos stream …</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for Sonos to fetch the stream …</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restoring the connection …</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for system audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No active stream fetch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The encoder is waiting for usable audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopping the stream …</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream stopped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sonos stop pending</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream ended: nothing was transferred</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sonos is playing another source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Encoder failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TCP port in use</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sonos coordinator found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection check failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>WAV direct</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FLAC 24 bit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MP3 radio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The volume could not be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The volume could not be set.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operation cancelled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown error.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 on %2:1400: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 on %2: Sonos error %3 %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 on %2: HTTP %3 or invalid SOAP XML.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter a valid IPv4 address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter a valid Sonos IPv4 address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid coordinator IP.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid group volume or coordinator IP.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid XML reply from Sonos.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GetZoneGroupState returned no group topology.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Sonos group topology is invalid.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No reachable group coordinator in the topology for %1. For a stereo pair, try the other IP as well.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Sonos device description could not be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sonos reports no room name for %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sonos reports no current playback source.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sonos still holds the old stream open (%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sonos reports no valid group volume.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FLAC 24 bit needs libFLAC. To install it: sudo apt install libflac12</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>libFLAC could not be loaded: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown loading error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>libFLAC: the function symbol %1 is missing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The FLAC encoder could not be created.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The FLAC encoder could not be started.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FLAC could not produce audio data.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HTTP server ended.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid address for the HTTP listener: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HTTP listener %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The HTTP listener was already started or ended.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The HTTP server did not become ready in time.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The HTTP listener is not ready for a new session.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TCP port %1 on %2 is already in use. Quit an older Kelmora that may still be running, or look for the process in a terminal with: lsof -nP -iTCP:%1 -sTCP:LISTEN
If you change the port in the settings, Sonos must be able to reach the new port.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FFmpeg is missing. Install it in a terminal with: sudo apt install ffmpeg</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FFmpeg is missing for the MP3 mode.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The FFmpeg pipe could not be switched to non-blocking mode.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The FFmpeg pipe could not be set up for safe writing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FFmpeg ended (status %1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PCM could not be handed to FFmpeg.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Creating the sound server capture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading the capture format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Creating the private audio device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Registering the audio callback</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Starting the audio capture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sound server delivers no supported stereo float32 format.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unexpected PCM frame format.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The audio buffer could not be created.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The audio callback is missing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The audio buffer is missing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The UDP route probe could not be created.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No IPv4 route to %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The local IPv4 address could not be determined.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The computer&apos;s address must be an IPv4 address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HTTP port: enter 1024 to 65535.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 expects 44.1 or 48 kHz. Choose a matching output rate on the computer, or MP3 radio.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop the running stream first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This IP address is already saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The speaker list could not be saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 failed (error %2). Check that PulseAudio or PipeWire is running.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No error.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unsupported protocol.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid URL.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The host name could not be resolved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid reply from the server.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The reply was not transferred completely.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not enough memory.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The request timed out.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server closed the connection without a reply.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error sending the data.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error receiving the data.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown encoding of the reply.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The reply is too large.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Too many redirects.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection refused.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The connection timed out.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Host unreachable.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The host is down.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Network unreachable.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The network is down.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection reset by the peer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection aborted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not connected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The connection was broken.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The address is already in use.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The requested address is not available.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Access denied.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operation not permitted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No such file or directory.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Too many open files.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Too many open files in the system.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid argument.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resource temporarily unavailable.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Interrupted system call.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bad file descriptor.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The program cannot be executed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid header line in the request.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unsupported HTTP method %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 Mbit/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sonos room: %1
Coordinator: %2:1400
Group addresses: %3
Computer stream: %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No answer yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 from %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tap: %1 Hz, %2 PCM frames</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dropped: %1 PCM frames</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Produced: %1 bytes of audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>HTTP: %n active fetch(es), %1 GET/HEAD</source>
        <translation>
            <numerusform>HTTP: %n active fetch, %1 GET/HEAD</numerusform>
            <numerusform>HTTP: %n active fetches, %1 GET/HEAD</numerusform>
        </translation>
    </message>
    <message>
        <source>Handed to TCP: %1 bytes · %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slow fetches cut off: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last request: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sonos transport: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous Sonos session: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cleaning up on Sonos: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sonos stop: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fetch requested again (attempt %1 of %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start sound on the computer and check the default output.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check Sonos → computer on TCP %1 and the group&apos;s state.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check Sonos to see the coordinator and the route.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream mode: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FFmpeg: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>At most %1 speakers can be saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The speaker list would be too large. Choose a shorter name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The name may be at most %1 characters long.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paused at the speaker</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream ended after a 30-minute pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fetch %1: %2 ms behind, %3 ms skipped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sound server unreachable – the stream goes on with silence</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sound server unreachable – connecting again (attempt %1) …</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream ended: sound server unreachable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: The sound server does not answer (error %2). Check that PulseAudio or PipeWire is running.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sound server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The speaker at %1 does not answer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This computer does not reach the room of the speaker at %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device at %1 does not answer as a Sonos speaker does.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The speaker at %1 could not be checked.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot be checked: only IPv4 addresses, without a port</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FormatChoices</name>
    <message>
        <source>PCM · 16 bit · low latency</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uncompressed sound with low latency.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lossless · 24 bit · experimental</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Experimental 24-bit mode. Needs libFLAC.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>160 kbit/s · compatible radio mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compatible radio mode. Needs FFmpeg.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kelmora::AppLifecycle</name>
    <message>
        <source>Kelmora – Setup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kelmora – Overview</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kelmora::AudioStep</name>
    <message>
        <source>Allow system audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click Test tone to check the system audio capture. For this test the sound stays on your computer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start test tone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checking the audio …</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>System audio received</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No audio signal received</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play sound on your computer and check that it plays on the default output.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The audio capture could not be started</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kelmora::BusyIndicator</name>
    <message>
        <source>Loading</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kelmora::DashboardEmptyState</name>
    <message>
        <source>Choose a Sonos output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save the IP address of a speaker or choose an output in the sidebar.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add speaker</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kelmora::DashboardSidebar</name>
    <message>
        <source>Saved outputs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add speaker</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The saved speaker list is too large and was not loaded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The saved speaker list could not be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n saved speaker(s) could not be read and are missing from the list.</source>
        <translation>
            <numerusform>One saved speaker could not be read and is missing from the list.</numerusform>
            <numerusform>%n saved speakers could not be read and are missing from the list.</numerusform>
        </translation>
    </message>
    <message>
        <source>The saved speaker list could not be read completely.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 A copy is in %2.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kelmora::DashboardView</name>
    <message>
        <source>Playback</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Diagnostics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove speaker?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 will be removed from your saved list.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kelmora::DiagnosticsBody</name>
    <message>
        <source>Check Sonos</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copied</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kelmora::FormatPicker</name>
    <message>
        <source>Stream format</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kelmora::MediaPlayer</name>
    <message>
        <source>Computer audio</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kelmora::NetworkSpeakerList</name>
    <message>
        <source>Found on the network</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No speakers found</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kelmora::NetworkSpeakerRow</name>
    <message numerus="yes">
        <source>%n speaker(s)</source>
        <translation>
            <numerusform>%n speaker</numerusform>
            <numerusform>%n speakers</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 · with %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kelmora::PanelView</name>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Computer buffer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Diagnostics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manage speakers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mute the computer&apos;s speakers during the stream</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Limit for the PCM backlog on the computer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open the setup assistant</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sonos IP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Computer IP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HTTP port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IPv4 address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit the app</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sonos output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose a speaker</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kelmora::RoomHeader</name>
    <message>
        <source>Edit speaker</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kelmora::SetupSidebar</name>
    <message>
        <source>Welcome</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sonos output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>System audio</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kelmora::SetupView</name>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set up later</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Done</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kelmora::SpeakerEditor</name>
    <message>
        <source>Edit speaker</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add speaker</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>For a stereo pair, the IP address of either speaker is enough.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Room name (optional)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>e.g. 192.168.1.25</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sonos IPv4 address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 reachable · %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checking …</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kelmora::SpeakerStep</name>
    <message>
        <source>https://support.sonos.com/en-us/search?query=IP%20address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Where should the sound play?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter the local IPv4 address of a Sonos speaker. For a stereo pair, either of the two addresses will do.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find the Sonos IP address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Asking Sonos …</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>e.g. 192.168.1.25</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sonos IPv4 address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 reachable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sonos %1 · computer %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kelmora::StartAtLoginSwitch</name>
    <message>
        <source>Start at login</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kelmora::StreamButton</name>
    <message>
        <source>Stop stream</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start stream</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kelmora::StreamEndNotice</name>
    <message>
        <source>Open dashboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream ended</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The stream to %1 was stopped because nothing was transferred for 30 seconds.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is now playing another source, so the stream was stopped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The stream to %1 was stopped because the system audio capture failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The stream to %1 was stopped because the encoder failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The stream to %1 could not be started.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The stream to %1 could not be started because its TCP port is in use.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The stream to %1 could not be started because TCP port %2 is in use.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The stream to %1 was stopped because it was paused at the speaker for 30 minutes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The stream to %1 was stopped because the sound server could not be reached.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kelmora::TrayMenu</name>
    <message>
        <source>Open the overview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Setup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop stream</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start stream</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kelmora::VolumeRow</name>
    <message>
        <source>Read again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Volume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sonos volume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading …</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not available</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kelmora::WelcomeStep</name>
    <message>
        <source>Welcome to Kelmora</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send your computer&apos;s sound straight to your Sonos speakers.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose a Sonos output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose your room and check the connection.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test the system audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A test tone checks that the computer delivers audio to the app.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start in the system tray</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>From there you control the stream and the Sonos volume.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
