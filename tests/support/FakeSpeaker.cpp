/*
 * Runs a small HTTP server for tests: an io thread accepts connections, parses one request from
 * each and writes back a SOAP, XML or raw reply. Connection reads and checks the request, then
 * Server::respond records it, picks a queued or standing reaction and builds the reply bytes. The
 * state, reactions and request log are shared between that thread and the test's threads, so the
 * public methods reach them under one mutex. Socket handling stays on the io thread, which starts
 * only after the listening address is bound and is joined before the server's members go away.
 */
#include "tests/support/FakeSpeaker.hpp"

#include "platform/XmlParser.hpp"

#include <strings.h>
#include <asio.hpp>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace kelmora {

namespace {

// Both ends are inclusive, so the scan has 241 addresses to try.
constexpr int kFirstHost = 10;
constexpr int kLastHost = 250;
// A larger declared Content-Length is answered with 413 before the rest of the body is read.
constexpr std::size_t kMaxBody = 1 << 20;
// Leaves Envelope and Body open for kEnvelopeEnd to close. The prefix s declared here is also the
// one soapFault uses for its Fault element.
constexpr const char* kEnvelopeStart =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>";
constexpr const char* kEnvelopeEnd = "</s:Body></s:Envelope>";
constexpr const char* kDescriptionPath = "/xml/device_description.xml";

// Works character by character, so its own output is not escaped again, but input that is already
// escaped gains a second level: "&lt;" becomes "&amp;lt;". That is how a whole topology document
// travels as the text of one element. Apostrophes pass unchanged.
std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// An unlisted status still gets a non-empty phrase, so raw reactions may use any number.
const char* reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 413:
            return "Payload Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// Header names are case-insensitive in HTTP, so "content-type" counts as "Content-Type".
bool hasHeader(const FakeSpeaker::Headers& headers, const char* name) {
    for (const auto& header : headers) {
        if (strcasecmp(header.first.c_str(), name) == 0) return true;
    }
    return false;
}

// The default Content-Type is added only when the caller brings none, which lets a raw reaction
// replace it. Content-Length and Connection are always written here, so callers leave them out of
// their headers.
std::string httpReply(int status, const std::string& body, FakeSpeaker::Headers headers = {}) {
    if (!hasHeader(headers, "Content-Type")) headers.emplace_back("Content-Type", "text/xml; charset=\"utf-8\"");
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headers)
        reply += name + ": " + value + "\r\n";
    reply += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    return reply + body;
}

// An empty result means an unknown path, which normalAnswer turns into 404.
std::string serviceOfPath(const std::string& path) {
    if (path == "/ZoneGroupTopology/Control") return "ZoneGroupTopology";
    if (path == "/MediaRenderer/AVTransport/Control") return "AVTransport";
    if (path == "/MediaRenderer/GroupRenderingControl/Control") return "GroupRenderingControl";
    return {};
}

// Used both to check the incoming SOAPACTION and to declare the reply's namespace, so the two
// always agree.
std::string serviceType(const std::string& service) {
    return "urn:schemas-upnp-org:service:" + service + ":1";
}

// The action name of a SOAPACTION header: "urn:…:AVTransport:1#Play" with its quotes gives Play.
std::string actionOf(std::string header) {
    // The size test keeps front() and back() off an empty string and stops a single quote from
    // counting as both the opening and the closing one.
    if (header.size() >= 2 && header.front() == '"' && header.back() == '"')
        header = header.substr(1, header.size() - 2);
    const auto hash = header.find('#');
    return hash == std::string::npos ? std::string() : header.substr(hash + 1);
}

// The arguments of a SOAP request: the text of each child of the action element, by local name.
class ArgumentReader final : public XmlParser::Handler {
public:
    std::map<std::string, std::string> arguments;

    void startElement(const std::string&, const XmlParser::Attributes&) override {
        ++depth_;
        text_.clear();
    }
    void characters(std::string_view text) override {
        // Appending keeps a text whole when it arrives in several calls. The depth test drops the
        // white space between the elements further out.
        if (depth_ == 4) text_ += text;
    }
    void endElement(const std::string& name) override {
        // Must run before the depth goes down. An empty argument is stored as an empty string, and
        // emplace keeps the first of two arguments with the same name.
        if (depth_ == 4) arguments.emplace(name, text_);
        --depth_;
    }

private:
    int depth_ = 0;  // Envelope 1, Body 2, action 3, arguments 4
    std::string text_;
};

// No value means the body did not parse; an empty map means it parsed but carried no arguments.
// normalAnswer faults only the first case.
std::optional<std::map<std::string, std::string>> readArguments(const std::string& body) {
    ArgumentReader reader;
    XmlParser parser(XmlParser::Namespaces::On, reader);
    if (!parser.parse(body)) return std::nullopt;
    return std::move(reader.arguments);
}

// An absent field drops its element, while an empty string still writes an empty element.
std::string deviceDescription(const FakeSpeaker::State& state) {
    std::string device = "<deviceType>urn:schemas-upnp-org:device:ZonePlayer:1</deviceType>";
    if (state.roomName) device += "<roomName>" + escape(*state.roomName) + "</roomName>";
    if (state.udn) device += "<UDN>" + escape(*state.udn) + "</UDN>";
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
           "<specVersion><major>1</major><minor>0</minor></specVersion><device>" +
           device + "</device></root>";
}

}  // namespace

// Like the other factories, starts from a default Reaction, so there is no delay and no effect
// until after() or changing() adds one.
FakeSpeaker::Reaction FakeSpeaker::Reaction::fault(int code, std::optional<std::string> description, int httpStatus) {
    Reaction reaction;
    reaction.kind = Kind::Fault;
    reaction.status = httpStatus;
    reaction.faultCode = code;
    reaction.faultDescription = std::move(description);
    return reaction;
}

FakeSpeaker::Reaction FakeSpeaker::Reaction::raw(int status, std::string body, Headers headers) {
    Reaction reaction;
    reaction.kind = Kind::Raw;
    reaction.status = status;
    reaction.body = std::move(body);
    reaction.headers = std::move(headers);
    return reaction;
}

FakeSpeaker::Reaction FakeSpeaker::Reaction::silence() {
    Reaction reaction;
    reaction.kind = Kind::Silence;
    return reaction;
}

// Callable on a temporary only: it changes that temporary and moves it out, so calls chain as in
// Reaction::normal().after(wait).changing(change). A named Reaction has to be passed through
// std::move first.
FakeSpeaker::Reaction FakeSpeaker::Reaction::after(std::chrono::milliseconds wait) && {
    delay = wait;
    return std::move(*this);
}

FakeSpeaker::Reaction FakeSpeaker::Reaction::changing(std::function<void(State&)> change) && {
    effect = std::move(change);
    return std::move(*this);
}

// Values are escaped, but service, action and field names go in as given and must be valid XML
// names. Without fields the response element is simply empty, as for Play or Stop.
std::string FakeSpeaker::soapResponse(const std::string& service, const std::string& action,
                                      const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body = kEnvelopeStart;
    body += "<u:" + action + "Response xmlns:u=\"" + serviceType(service) + "\">";
    for (const auto& [name, value] : fields)
        body += "<" + name + ">" + escape(value) + "</" + name + ">";
    body += "</u:" + action + "Response>";
    return body + kEnvelopeEnd;
}

// Builds only the body; the HTTP status is chosen by the caller through httpReply.
std::string FakeSpeaker::soapFault(int code, const std::optional<std::string>& description) {
    std::string body = kEnvelopeStart;
    body +=
        "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
        "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
        std::to_string(code) + "</errorCode>";
    if (description) body += "<errorDescription>" + escape(*description) + "</errorDescription>";
    body += "</UPnPError></detail></s:Fault>";
    return body + kEnvelopeEnd;
}

// The asio side: one io_context on one thread, one short-lived Connection per exchange.
class FakeSpeaker::Server {
public:
    // Binding comes before the thread starts: a failure can throw with no thread to join, and
    // address_ no longer changes once another thread could read it.
    explicit Server(const std::optional<std::string>& wanted) {
        if (wanted) {
            std::error_code error;
            if (!tryBind(*wanted, error)) throw std::system_error(error, "FakeSpeaker cannot bind " + *wanted);
        } else {
            bool bound = false;
            // Any failure, such as an address already in use, just moves on to the next host; the
            // first success ends the loop.
            for (int host = kFirstHost; host <= kLastHost && !bound; ++host) {
                std::error_code error;
                bound = tryBind("127.0.0." + std::to_string(host), error);
            }
            if (!bound) throw std::runtime_error("FakeSpeaker: no free loopback address on port 1400");
        }
        // The first accept is queued before run() starts. From then on the acceptor is used on the
        // io thread only.
        accept();
        thread_ = std::thread([this] { io_.run(); });
    }

    // stop() makes run() return even while replies are delayed or accepts are pending; waiting for
    // them to finish could take forever. The join must come before the members are destroyed,
    // because handlers use this object until run() has returned.
    ~Server() {
        work_.reset();
        io_.stop();
        thread_.join();
    }

    const std::string& address() const { return address_; }

    // Whatever the state: callers hold no lock.
    template <class F>
    auto locked(F&& f) const {
        // The plain auto return type yields a value, so a callback that returns state_ or
        // requests_ hands out a copy made while the lock is still held. The mutex is not
        // recursive: the callback must not call locked() again.
        std::lock_guard lock(mutex_);
        return f();
    }
    template <class F>
    auto locked(F&& f) {
        std::lock_guard lock(mutex_);
        return f();
    }

    State state_;                                       // guarded by mutex_
    // Consulted only when once_ has nothing queued for the action; an entry stays until it is
    // replaced or cleared.
    std::map<std::string, Reaction> standing_;          // guarded by mutex_
    std::map<std::string, std::deque<Reaction>> once_;  // guarded by mutex_
    std::vector<Request> requests_;                     // guarded by mutex_
    mutable std::mutex mutex_;
    // Signalled for each recorded request. Mutable, like the mutex, so that the const
    // waitForRequests can wait on it.
    mutable std::condition_variable arrived_;

private:
    class Connection;

    // What one request gets back.
    struct Answer {
        bool silent = false;
        std::string bytes;
        std::chrono::milliseconds delay{0};
    };

    // Tries one address and leaves the acceptor either listening or closed. The closing matters to
    // the scan, since an acceptor that is still open could not be opened again for the next
    // address.
    bool tryBind(const std::string& address, std::error_code& error) {
        const asio::ip::address_v4 ip = asio::ip::make_address_v4(address, error);
        if (error) return false;
        const asio::ip::tcp::endpoint endpoint(ip, kPort);
        acceptor_.open(endpoint.protocol(), error);
        if (error) return false;
        // This server closes its connections first, so old ones can linger in TIME_WAIT on this
        // port; without the option they could block a new bind to the same address.
        acceptor_.set_option(asio::socket_base::reuse_address(true), error);
        // Two processes may bind the same address before either listens: listen decides.
        if (!error) acceptor_.bind(endpoint, error);
        if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
        if (error) {
            // A separate error code keeps the close from overwriting the cause that the
            // constructor reports.
            std::error_code ignored;
            acceptor_.close(ignored);
            return false;
        }
        address_ = address;
        return true;
    }

    void accept();
    // Stores a reference to a silent connection. Without it the last shared_ptr would go when the
    // handler returns, the socket would close, and the client would see the connection end instead
    // of getting no answer.
    void hold(std::shared_ptr<Connection> connection) { held_.push_back(std::move(connection)); }
    Answer respond(Request request);
    std::string normalAnswer(const Request& request);
    std::string soapAnswer(const std::string& service, const std::string& action,
                           const std::map<std::string, std::string>& arguments);

    // Declared before the work guard, the acceptor and the held connections, so it is destroyed
    // after them; their sockets and timers depend on it.
    asio::io_context io_;
    // Keeps run() from returning when no operation is pending.
    asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
    asio::ip::tcp::acceptor acceptor_{io_};
    std::string address_;
    std::vector<std::shared_ptr<Connection>> held_;  // io thread only
    std::thread thread_;
};

// Reads one request (header block, then Content-Length bytes), hands it to the server and
// writes what the server answers.
class FakeSpeaker::Server::Connection : public std::enable_shared_from_this<Connection> {
public:
    // The timer takes its executor from socket_, so socket_ must be declared before timer_.
    // Sharing the executor also keeps the handlers on the one io thread.
    Connection(Server& server, asio::ip::tcp::socket socket)
        : server_(server), socket_(std::move(socket)), timer_(socket_.get_executor()) {}

    // Needs a shared_ptr that already owns the object, because shared_from_this() is called here;
    // that is why this is not done in the constructor. Each handler captures self, which keeps the
    // connection alive between steps.
    void start() {
        std::error_code error;
        const auto peer = socket_.remote_endpoint(error);
        if (!error) request_.peer = peer.address().to_string();
        asio::async_read_until(socket_, buffer_, "\r\n\r\n",
                               [self = shared_from_this()](std::error_code error, std::size_t headerBytes) {
                                   // On an error nothing is recorded or answered: self is released
                                   // and the socket closes with it.
                                   if (!error) self->readBody(headerBytes);
                               });
    }

private:
    // headerBytes counts up to and including the blank line, but the read may have brought in part
    // of the body too. Those extra bytes are already in buffer_.
    void readBody(std::size_t headerBytes) {
        const std::string head(asio::buffers_begin(buffer_.data()),
                               asio::buffers_begin(buffer_.data()) + static_cast<std::ptrdiff_t>(headerBytes));
        buffer_.consume(headerBytes);
        std::size_t length = 0;
        // Requests refused here or by the size check never reach respond(), so they are not
        // recorded and trigger no reaction.
        if (!parseHead(head, length)) return reply(httpReply(400, ""));
        if (length > kMaxBody) return reply(httpReply(413, ""));
        // With a length of 500 and 200 bytes already buffered, 300 remain to be read. The
        // comparison avoids an unsigned wrap-around when the buffer holds more than the declared
        // length.
        const std::size_t missing = length > buffer_.size() ? length - buffer_.size() : 0;
        asio::async_read(socket_, buffer_, asio::transfer_exactly(missing),
                         [self = shared_from_this(), length](std::error_code error, std::size_t) {
                             if (error) return;
                             const auto begin = asio::buffers_begin(self->buffer_.data());
                             // Takes exactly length bytes, so anything sent after the body is
                             // ignored.
                             self->request_.body.assign(begin, begin + static_cast<std::ptrdiff_t>(length));
                             self->dispatch();
                         });
    }

    // Fills request_ from the header block and returns false for a malformed one. length is left
    // alone when there is no Content-Length header, so the caller's 0 stands.
    bool parseHead(const std::string& head, std::size_t& length) {
        std::size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        const auto firstBlank = requestLine.find(' ');
        const auto secondBlank = requestLine.find(' ', firstBlank + 1);
        if (firstBlank == std::string::npos || secondBlank == std::string::npos) return false;
        request_.method = requestLine.substr(0, firstBlank);
        // For "POST /x HTTP/1.1" the blanks are at 4 and 7, so the path is the 2 characters from
        // position 5.
        request_.path = requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1);
        for (std::size_t at = lineEnd + 2; at < head.size();) {
            lineEnd = head.find("\r\n", at);
            // An empty line has its end right at its start and closes the header block.
            if (lineEnd == std::string::npos || lineEnd == at) break;
            const std::string line = head.substr(at, lineEnd - at);
            at = lineEnd + 2;
            const auto colon = line.find(':');
            if (colon == std::string::npos) return false;
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            request_.headers.emplace_back(line.substr(0, colon), value);
        }
        for (const auto& [name, value] : request_.headers) {
            if (strcasecmp(name.c_str(), "SOAPACTION") == 0) request_.soapAction = value;
            if (strcasecmp(name.c_str(), "Content-Length") == 0) {
                // Digits only, as std::stoul would also accept a sign, and at most nine, so the
                // value fits and the call cannot throw. Thus 999999999 gets through here and meets
                // the size limit (413), while a tenth digit is a bad request (400).
                if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos || value.size() > 9) {
                    return false;
                }
                length = std::stoul(value);
            }
        }
        // Any GET gets this key, whatever its path, so reactions to the device description apply
        // to it too. The path is checked only for the normal answer.
        request_.action = request_.method == "GET" ? kDeviceDescription : actionOf(request_.soapAction);
        return true;
    }

    // The arrival time is taken once the whole body is in, not when the connection opens.
    void dispatch() {
        request_.arrival = Clock::now();
        Answer answer = server_.respond(request_);
        if (answer.silent) return server_.hold(shared_from_this());
        if (answer.delay.count() == 0) return reply(std::move(answer.bytes));
        // Waiting on a timer instead of sleeping leaves the io thread free to serve other
        // connections during the delay.
        timer_.expires_after(answer.delay);
        timer_.async_wait([self = shared_from_this(), bytes = std::move(answer.bytes)](std::error_code error) mutable {
            if (!error) self->reply(std::move(bytes));
        });
    }

    void reply(std::string bytes) {
        // asio::buffer only refers to the bytes, so they must live in a member until the write has
        // completed.
        reply_ = std::move(bytes);
        asio::async_write(socket_, asio::buffer(reply_), [self = shared_from_this()](std::error_code, std::size_t) {
            // Errors are ignored because the client may already have closed its side; the exchange
            // is over either way.
            std::error_code ignored;
            self->socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
            self->socket_.close(ignored);
        });
    }

    Server& server_;
    asio::ip::tcp::socket socket_;
    asio::steady_timer timer_;
    asio::streambuf buffer_;
    Request request_;
    std::string reply_;
};

// One accept is pending at a time; each accepted connection is started before the next accept is
// queued.
void FakeSpeaker::Server::accept() {
    acceptor_.async_accept([this](std::error_code error, asio::ip::tcp::socket socket) {
        if (error) return;
        std::make_shared<Connection>(*this, std::move(socket))->start();
        accept();
    });
}

// Recording, choosing the reaction, changing the state and building the reply all happen under one
// lock. A test woken by waitForRequests therefore already sees this request's state changes,
// though the reply may not have been sent yet.
FakeSpeaker::Server::Answer FakeSpeaker::Server::respond(Request request) {
    std::lock_guard lock(mutex_);
    const std::string action = request.action;
    requests_.push_back(request);
    arrived_.notify_all();

    Reaction reaction;
    // Queued reactions go first: with two faults from reactOnce and a raw reply from react,
    // requests one and two get the faults and the third gets the raw reply. A used-up queue stays
    // in the map, hence the test for empty.
    if (auto queued = once_.find(action); queued != once_.end() && !queued->second.empty()) {
        reaction = std::move(queued->second.front());
        queued->second.pop_front();
    } else if (auto standing = standing_.find(action); standing != standing_.end()) {
        // Copied, not moved, because the standing reaction must serve later requests too.
        reaction = standing->second;
    }
    // Runs before the reply is built, so a normal answer already shows the change. It runs for
    // every kind of reaction, a fault or silence included.
    if (reaction.effect) reaction.effect(state_);

    Answer answer;
    answer.delay = reaction.delay;
    // Only the Normal kind reaches normalAnswer, so a Play answered with a fault does not set
    // "PLAYING".
    switch (reaction.kind) {
        case Reaction::Kind::Silence:
            answer.silent = true;
            break;
        case Reaction::Kind::Fault:
            answer.bytes = httpReply(reaction.status, soapFault(reaction.faultCode, reaction.faultDescription));
            break;
        case Reaction::Kind::Raw:
            answer.bytes = httpReply(reaction.status, reaction.body, reaction.headers);
            break;
        case Reaction::Kind::Normal:
            answer.bytes = normalAnswer(request);
            break;
    }
    return answer;
}

// Called with mutex_ held, so it uses state_ directly and must not lock. Checks go from the
// outside in: path and method (404), SOAPACTION (401), then the body (402).
std::string FakeSpeaker::Server::normalAnswer(const Request& request) {
    if (request.method == "GET") {
        if (request.path != kDescriptionPath) return httpReply(404, "");
        return httpReply(200, deviceDescription(state_));
    }
    const std::string service = serviceOfPath(request.path);
    if (request.method != "POST" || service.empty()) return httpReply(404, "");
    std::string soapAction = request.soapAction;
    // The whole header must match, quotes included, and name the service that belongs to the path.
    // A Play sent without quotes is still recorded as "Play" but gets this fault.
    if (soapAction != "\"" + serviceType(service) + "#" + request.action + "\"") {
        return httpReply(500, soapFault(401, "Invalid Action"));
    }
    const auto arguments = readArguments(request.body);
    if (!arguments) return httpReply(500, soapFault(402, "Invalid Args"));
    return soapAnswer(service, request.action, *arguments);
}

std::string FakeSpeaker::Server::soapAnswer(const std::string& service, const std::string& action,
                                            const std::map<std::string, std::string>& arguments) {
    // A missing argument reads as an empty string, just like one sent empty.
    const auto argument = [&](const char* name) {
        const auto found = arguments.find(name);
        return found == arguments.end() ? std::string() : found->second;
    };
    const auto ok = [&](const std::vector<std::pair<std::string, std::string>>& fields = {}) {
        return httpReply(200, soapResponse(service, action, fields));
    };
    if (service == "ZoneGroupTopology" && action == "GetZoneGroupState") {
        return ok({{"ZoneGroupState", state_.zoneGroupState}});
    }
    // Checked before the action is looked up, so an unknown action without InstanceID gets 718,
    // not 401. The comparison is on text: "00" is refused.
    if (service != "ZoneGroupTopology" && (!arguments.count("InstanceID") || argument("InstanceID") != "0")) {
        return httpReply(500, soapFault(718, "Invalid InstanceID"));
    }
    if (service == "AVTransport") {
        if (action == "SetAVTransportURI") {
            state_.currentURI = argument("CurrentURI");
            // An empty URI clears the metadata even if the request carries some.
            state_.currentURIMetaData = state_.currentURI.empty() ? std::string() : argument("CurrentURIMetaData");
            return ok();
        }
        // Succeeds whether or not a URI has been set.
        if (action == "Play") {
            // A real speaker now fetches currentURI from its own address (HEAD, then GET); a
            // stream fetcher started from here will do the same.
            state_.transportState = "PLAYING";
            return ok();
        }
        if (action == "Stop") {
            state_.transportState = "STOPPED";
            return ok();
        }
        if (action == "GetTransportInfo") {
            return ok({{"CurrentTransportState", state_.transportState},
                       {"CurrentTransportStatus", state_.transportStatus},
                       {"CurrentSpeed", "1"}});
        }
        if (action == "GetMediaInfo") {
            // The track count follows from the URI alone: 1 when one is set, otherwise 0.
            return ok({{"NrTracks", state_.currentURI.empty() ? "0" : "1"},
                       {"MediaDuration", "NOT_IMPLEMENTED"},
                       {"CurrentURI", state_.currentURI},
                       {"CurrentURIMetaData", state_.currentURIMetaData},
                       {"NextURI", ""},
                       {"NextURIMetaData", ""},
                       {"PlayMedium", "NETWORK"},
                       {"RecordMedium", "NOT_IMPLEMENTED"},
                       {"WriteStatus", "NOT_IMPLEMENTED"}});
        }
    }
    if (service == "GroupRenderingControl") {
        if (action == "GetGroupVolume") return ok({{"CurrentVolume", state_.groupVolume}});
        if (action == "SnapshotGroupVolume") {
            ++state_.volumeSnapshots;
            return ok();
        }
        if (action == "SetGroupVolume") {
            // Kept as text without a range check; a request without DesiredVolume leaves the
            // volume empty.
            state_.groupVolume = argument("DesiredVolume");
            return ok();
        }
    }
    // Reached by actions that the service at this path does not implement.
    return httpReply(500, soapFault(401, "Invalid Action"));
}

FakeSpeaker::FakeSpeaker() : server_(std::make_unique<Server>(std::nullopt)) {}

FakeSpeaker::FakeSpeaker(const std::string& address) : server_(std::make_unique<Server>(address)) {}

// Defined here because unique_ptr needs the complete Server type to delete it. Returns only after
// the io thread has ended; held and delayed connections are dropped unanswered.
FakeSpeaker::~FakeSpeaker() = default;

// Needs no lock, since the address is fixed once the constructor has finished.
const std::string& FakeSpeaker::address() const {
    return server_->address();
}

std::string FakeSpeaker::location() const {
    return "http://" + address() + ":" + std::to_string(kPort) + kDescriptionPath;
}

FakeSpeaker::State FakeSpeaker::state() const {
    return server_->locked([&] { return server_->state_; });
}

// The change runs under the server's lock, so requests see either none or all of it, and it must
// not call back into this object.
void FakeSpeaker::update(const std::function<void(State&)>& change) {
    server_->locked([&] { change(server_->state_); });
}

void FakeSpeaker::setTopology(std::string zoneGroupState) {
    update([&](State& state) { state.zoneGroupState = std::move(zoneGroupState); });
}

void FakeSpeaker::setTransportState(std::string transportState) {
    update([&](State& state) { state.transportState = std::move(transportState); });
}

void FakeSpeaker::setCurrentURI(std::string uri) {
    update([&](State& state) { state.currentURI = std::move(uri); });
}

void FakeSpeaker::setGroupVolume(std::string volume) {
    update([&](State& state) { state.groupVolume = std::move(volume); });
}

// Both fields are replaced in one update, so no reply mixes an old name with a new identifier.
// Passing std::nullopt removes the field.
void FakeSpeaker::setDeviceDescription(std::optional<std::string> udn, std::optional<std::string> roomName) {
    update([&](State& state) {
        state.udn = std::move(udn);
        state.roomName = std::move(roomName);
    });
}

// Replaces an earlier standing reaction to the same action; queued ones still go first.
void FakeSpeaker::react(const std::string& action, Reaction reaction) {
    server_->locked([&] { server_->standing_.insert_or_assign(action, std::move(reaction)); });
}

void FakeSpeaker::reactOnce(const std::string& action, Reaction reaction) {
    server_->locked([&] { server_->once_[action].push_back(std::move(reaction)); });
}

// Affects later requests only. A reply already waiting for its delay is still sent, and a silenced
// connection stays silent.
void FakeSpeaker::clearReactions() {
    server_->locked([&] {
        server_->standing_.clear();
        server_->once_.clear();
    });
}

std::vector<FakeSpeaker::Request> FakeSpeaker::requests() const {
    return server_->locked([&] { return server_->requests_; });
}

// GETs are found under kDeviceDescription, and other requests whose SOAPACTION names no action
// under the empty string.
std::vector<FakeSpeaker::Request> FakeSpeaker::requests(const std::string& action) const {
    return server_->locked([&] {
        std::vector<Request> matching;
        for (const auto& request : server_->requests_) {
            if (request.action == action) matching.push_back(request);
        }
        return matching;
    });
}

// Counts all requests in the log, not just those that come after the call: with three recorded, a
// count of 3 returns at once and 4 waits for one more. The predicate also covers spurious
// wake-ups.
bool FakeSpeaker::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(server_->mutex_);
    return server_->arrived_.wait_for(lock, limit, [&] { return server_->requests_.size() >= count; });
}

// Starts the count for waitForRequests again from zero.
void FakeSpeaker::clearRequests() {
    server_->locked([&] { server_->requests_.clear(); });
}

// Reads the recorded bodies, not the state, so volumes whose request was answered with a fault or
// with silence are included. Bodies without the element are skipped.
std::vector<int> FakeSpeaker::groupVolumesSet() const {
    std::vector<int> values;
    for (const auto& request : requests("SetGroupVolume")) {
        const auto begin = request.body.find("<DesiredVolume>");
        const auto end = request.body.find("</DesiredVolume>");
        if (begin == std::string::npos || end == std::string::npos) continue;
        // The opening tag is 15 characters long: found at 100 with the closing tag at 117, it
        // leaves the 2 characters from 115. The text must start with a number, or std::stoi
        // throws.
        values.push_back(std::stoi(request.body.substr(begin + 15, end - begin - 15)));
    }
    return values;
}

}  // namespace kelmora
