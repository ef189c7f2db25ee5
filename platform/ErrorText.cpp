/*
 * Maps curl result codes and errno values to German sentences, with the library's own wording as
 * the fallback. HttpClient asks for the errno text first when connecting, sending or receiving
 * failed and curl recorded a socket error; otherwise it uses the curl text.
 */
#include "platform/ErrorText.hpp"

#include <cerrno>
#include <cstring>

namespace kelmora {

std::string curlDescription(CURLcode code) {
    switch (code) {
        case CURLE_OK:
            return "Kein Fehler.";
        // HttpClient allows only the http protocol, so an https URL ends here.
        case CURLE_UNSUPPORTED_PROTOCOL:
            return "Nicht unterstütztes Protokoll.";
        case CURLE_URL_MALFORMAT:
            return "Ungültige URL.";
        case CURLE_COULDNT_RESOLVE_HOST:
            return "Der Hostname konnte nicht aufgelöst werden.";
        // Reached through HttpClient only when curl has no errno for the failed connect. With
        // ECONNREFUSED recorded, the user reads "Verbindung abgelehnt." instead.
        case CURLE_COULDNT_CONNECT:
            return "Verbindung fehlgeschlagen.";
        case CURLE_WEIRD_SERVER_REPLY:
            return "Ungültige Antwort vom Server.";
        case CURLE_PARTIAL_FILE:
            return "Die Antwort wurde nicht vollständig übertragen.";
        case CURLE_OUT_OF_MEMORY:
            return "Nicht genügend Arbeitsspeicher.";
        // Covers curl's limit for the whole exchange and also HttpClient's idle watch: finish()
        // swaps in this code when the watch has expired, since curl itself would report an abort
        // by callback.
        case CURLE_OPERATION_TIMEDOUT:
            return "Zeitüberschreitung der Anfrage.";
        // HttpClient also passes this code itself, without any curl failure, for requests that are
        // still open or newly submitted when its worker has stopped.
        case CURLE_ABORTED_BY_CALLBACK:
            return "Vorgang abgebrochen.";
        case CURLE_GOT_NOTHING:
            return "Der Server hat die Verbindung ohne Antwort geschlossen.";
        case CURLE_SEND_ERROR:
            return "Fehler beim Senden der Daten.";
        case CURLE_RECV_ERROR:
            return "Fehler beim Empfangen der Daten.";
        case CURLE_BAD_CONTENT_ENCODING:
            return "Unbekannte Kodierung der Antwort.";
        // The text speaks of size because HttpClient's write callback refuses a chunk that would
        // take the body past 4 MiB, which curl reports as a write error. Another user of curl with
        // a different callback would need other wording.
        case CURLE_WRITE_ERROR:
            return "Die Antwort ist zu groß.";
        case CURLE_TOO_MANY_REDIRECTS:
            return "Zu viele Weiterleitungen.";
        default:
            return curl_easy_strerror(code);
    }
}

std::string errnoDescription(int error) {
    switch (error) {
        case ECONNREFUSED:
            return "Verbindung abgelehnt.";
        case ETIMEDOUT:
            return "Zeitüberschreitung der Verbindung.";
        case EHOSTUNREACH:
            return "Host nicht erreichbar.";
        case EHOSTDOWN:
            return "Host ist nicht aktiv.";
        case ENETUNREACH:
            return "Netzwerk nicht erreichbar.";
        case ENETDOWN:
            return "Netzwerk ist nicht aktiv.";
        case ECONNRESET:
            return "Verbindung vom Gegenüber zurückgesetzt.";
        case ECONNABORTED:
            return "Verbindung abgebrochen.";
        case ENOTCONN:
            return "Keine Verbindung.";
        case EPIPE:
            return "Die Verbindung wurde unterbrochen.";
        case EADDRINUSE:
            return "Adresse wird bereits verwendet.";
        case EADDRNOTAVAIL:
            return "Die angeforderte Adresse ist nicht verfügbar.";
        case EACCES:
            return "Zugriff verweigert.";
        case EPERM:
            return "Vorgang nicht zulässig.";
        case ENOENT:
            return "Datei oder Verzeichnis nicht gefunden.";
        case ENOMEM:
            return "Nicht genügend Arbeitsspeicher.";
        case EMFILE:
            return "Zu viele offene Dateien.";
        case ENFILE:
            return "Zu viele offene Dateien im System.";
        case EINVAL:
            return "Ungültiges Argument.";
        // On Linux EWOULDBLOCK has the same value, so adding it as a separate case would not
        // compile.
        case EAGAIN:
            return "Ressource vorübergehend nicht verfügbar.";
        case EINTR:
            return "Unterbrochener Systemaufruf.";
        case EBADF:
            return "Ungültiger Dateideskriptor.";
        case ENOEXEC:
            return "Programm kann nicht ausgeführt werden.";
        case ECANCELED:
            return "Vorgang abgebrochen.";
        default: {
            char buffer[256];
            // GNU strerror_r: returns the text, which may or may not live in the buffer.
            return strerror_r(error, buffer, sizeof buffer);
        }
    }
}

}  // namespace kelmora
