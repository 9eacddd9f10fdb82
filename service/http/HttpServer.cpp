#include "service/http/HttpServer.h"

// The one file that instantiates Beast: its headers cost seconds to read, so nothing else of the
// service includes them.

#include "service/base/UsableCores.h"
#include "common/Json.h"
#include "common/Log.h"
#include "service/http/AsioContext.h"
#include "service/http/ConnectionLimits.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace svc {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr size_t largestHead = 16 * 1024;

// A fault of the request's HTTP itself (not a peer that went or stalled).
bool httpFault(const beast::error_code &error)
{
    return error.category() == http::make_error_code(http::error::end_of_stream).category() && error != http::error::end_of_stream
        && error != http::error::partial_message;
}

std::string errorBody(const char *code, const char *message)
{
    json::Value v = json::Value::object();
    v.set("error", code);
    v.set("message", message);
    return json::write(v);
}

// A connection's side of shutting down, for the server to reach every session it holds.
class SessionBase {
public:
    virtual ~SessionBase() = default;
    // Closes the connection on its own thread; its pending reads and writes end.
    virtual void shutDown() = 0;
    // Writes the answer to the request it holds; on its own thread.
    virtual void respondHere(HttpResponse answer) = 0;
    // Which network thread the connection is on.
    size_t network = 0;
};

} // namespace

struct HttpServer::Private : std::enable_shared_from_this<HttpServer::Private> {
    Private(EventLoop &loop, ServerOptions options, RequestHandler &handler)
        : loop(loop.internals().context),
          options(std::move(options)),
          handler(handler),
          acceptor(this->loop),
          retry(this->loop),
          limits(ConnectionLimits::mostConnections, ConnectionLimits::mostPerAddress, ConnectionLimits::bufferedBodyBytes,
                 ConnectionLimits::strangerBodyBytes)
    {}
    ~Private()
    {
        if (spare >= 0)
            ::close(spare);
    }
    // Starts the threads the connections run on.
    void startNetwork();
    // Closes every connection and ends the network threads; answers given later are dropped.
    void stopNetwork();
    // The network thread's context the next connection goes to, in turn.
    asio::io_context &nextNetworkContext();
    // Hands an answer, given on the loop, to its connection's thread, through that thread's outbox.
    void deliver(std::shared_ptr<SessionBase> session, HttpResponse answer);
    // Writes a slice of a network thread's outbox, then lets that thread's other work in before
    // the next slice: a herd of waits answered at once never keeps another request's reading
    // and answer back for long.
    void drain(size_t network);
    static constexpr size_t answersPerSlice = 8;
    void held(const std::shared_ptr<SessionBase> &session);
    void letGo(SessionBase *session);
    void accept();
    void accepted(tcp::socket socket);
    // Out of descriptors: takes one waiting peer with the spare descriptor and closes it at once,
    // so that the backlog empties instead of waking the loop again and again.
    enum class TurnedAway { one, none, noSpare };
    TurnedAway turnAway();
    // Accepts again after `millis`.
    void acceptLater(int millis);
    // A warning of the accepting side, at most once a second (those in between are counted).
    void warn(const char *format, ...) __attribute__((format(printf, 2, 3)));

    // The service's loop: accepting, and every call into the handler.
    asio::io_context &loop;
    ServerOptions options;
    RequestHandler &handler;
    tcp::acceptor acceptor;
    asio::steady_timer retry;
    std::optional<asio::ssl::context> tls;
    // Taken by the network threads and the loop alike, under its lock.
    std::mutex limitsMutex;
    ConnectionLimits limits;
    int spare = -1; // kept open to take and close one peer when no descriptor is left
    std::mutex warningMutex;
    std::chrono::steady_clock::time_point lastWarning{};
    size_t unsaid = 0;

    // The connections' reading, parsing, TLS and writing run on threads of their own, a context
    // each, so that the loop spends its time on the requests themselves. The contexts live as long
    // as the server's state (every session holds it), so a session the handler still holds after
    // the threads ended closes against a context that is still there.
    std::vector<std::unique_ptr<asio::io_context>> network;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> networkWork;
    std::vector<std::thread> networkThreads;
    struct Outbox {
        std::mutex mutex;
        std::deque<std::pair<std::shared_ptr<SessionBase>, HttpResponse>> answers;
        std::deque<std::pair<std::shared_ptr<SessionBase>, HttpResponse>> laterAnswers; // HttpResponse::afterOthers
        bool posted = false;                                                            // a drain is on its way
    };
    std::vector<std::unique_ptr<Outbox>> outboxes; // one for each network thread
    size_t nextNetwork = 0;
    std::atomic<bool> stopped = false;
    std::mutex sessionsMutex;
    std::unordered_map<SessionBase *, std::weak_ptr<SessionBase>> sessions;
};

namespace {

template <class Stream>
class Session final : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
public:
    // The connection was counted in the server's limits; the session gives it back.
    template <class... Args>
    Session(std::shared_ptr<HttpServer::Private> server, std::string remote, std::string limitKey, bool loopback, Args &&...args)
        : m_server(std::move(server)),
          m_remote(std::move(remote)),
          m_limitKey(std::move(limitKey)),
          m_loopback(loopback),
          m_stream(std::forward<Args>(args)...)
    {}
    ~Session() override
    {
        releaseBody();
        releaseConnection();
        m_server->letGo(this);
    }

    auto executor() { return m_stream.get_executor(); }

    void respondHere(HttpResponse answer) override { respond(std::move(answer)); }

    void shutDown() override
    {
        asio::post(m_stream.get_executor(), [self = this->shared_from_this()] {
            self->m_answered = true;
            self->m_gone = nullptr;
            self->close();
        });
    }

    void start()
    {
        if constexpr (std::is_same_v<Stream, beast::ssl_stream<beast::tcp_stream>>) {
            lowest().expires_after(std::chrono::seconds(HttpServer::stallSeconds));
            m_stream.async_handshake(asio::ssl::stream_base::server,
                                     [self = this->shared_from_this()](const beast::error_code &error) {
                                         if (!error)
                                             self->readHead();
                                     });
        } else {
            readHead();
        }
    }

    void respond(HttpResponse answer)
    {
        if (m_answered)
            return;
        m_answered = true;
        m_gone = nullptr;
        releaseBody();
        m_response = {};
        m_response.version(11);
        m_response.result(http::int_to_status(unsigned(answer.status)));
        m_response.set(http::field::server, "vantle-service");
        m_response.set(http::field::content_type, answer.contentType);
        m_response.set(http::field::cache_control, "no-store");
        for (const auto &[name, value] : answer.headers)
            m_response.set(name, value);
        m_response.body() = std::move(answer.body);
        m_response.keep_alive(m_keepAlive);
        m_response.prepare_payload();
        lowest().expires_after(std::chrono::seconds(HttpServer::stallSeconds));
        http::async_write(m_stream, m_response, [self = this->shared_from_this()](const beast::error_code &error, size_t) {
            if (error || !self->m_keepAlive) {
                self->close();
                return;
            }
            self->readHead();
        });
    }

private:
    beast::tcp_stream &lowest() { return beast::get_lowest_layer(m_stream); }

    void readHead()
    {
        m_answered = false;
        m_hungUp = false;
        m_parser.emplace();
        m_parser->header_limit(largestHead);
        // The route's own limit is set once the head names the route.
        m_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        lowest().expires_after(std::chrono::seconds(HttpServer::stallSeconds));
        http::async_read_header(
            m_stream, m_buffer, *m_parser,
            [self = this->shared_from_this()](const beast::error_code &error, size_t) { self->onHead(error); });
    }

    // Runs `work` on the service's loop.
    template <class Work>
    void onLoop(Work &&work)
    {
        asio::post(m_server->loop, std::forward<Work>(work));
    }

    // Runs `work` on this connection's own thread.
    template <class Work>
    void onOwnThread(Work &&work)
    {
        if (!m_server->stopped)
            asio::post(m_stream.get_executor(), std::forward<Work>(work));
    }

    void onHead(const beast::error_code &error)
    {
        if (error) {
            if (error == http::error::header_limit)
                refuse(431, "head_too_large", "The request's head is too large.");
            else if (httpFault(error))
                refuse(400, "bad_request", "The request is not valid HTTP.");
            else
                close();
            return;
        }
        const auto &head = m_parser->get();
        const std::string target(head.target());
        const std::string path = target.substr(0, target.find('?'));
        const size_t limit = m_server->handler.bodyLimit(std::string_view(head.method_string()), path);
        const auto length = m_parser->content_length();
        if (length && *length > limit) {
            refuse(413, "too_large", "The request's body is too large.");
            return;
        }
        constexpr size_t small = RequestHandler::unvouchedBodyLimit;
        if (!length || *length <= small || limit <= small) {
            // A body of no stated length is held to the small limit: it is never vouched for.
            readBody(length ? limit : std::min(limit, small), true);
            return;
        }
        // A large body is read only for a sender the handler vouches for; anyone else is
        // answered from the head and the rest of what they send is never read.
        HttpRequest request = requestOf(head);
        request.remote = m_remote;
        onLoop([self = this->shared_from_this(), request = std::move(request), limit]() mutable {
            self->m_server->handler.vouch(request, [self, limit](RequestHandler::Sender sender) {
                self->onOwnThread([self, limit, sender] {
                    if (sender == RequestHandler::Sender::nobody)
                        self->refuse(401, "unsigned", "A body this large is taken only from a signed-in device.");
                    else
                        self->readBody(limit, sender != RequestHandler::Sender::device);
                });
            });
        });
    }

    // Reads the body (at most `limit` bytes) once its bytes fit what the server buffers at once
    // (for a `stranger`, what it buffers for senders nobody vouched for).
    void readBody(size_t limit, bool stranger)
    {
        const auto length = m_parser->content_length();
        const size_t bytes = length ? size_t(*length) : (m_parser->chunked() ? limit : 0);
        bool reserved = false;
        {
            std::lock_guard lock(m_server->limitsMutex);
            reserved = m_server->limits.reserve(bytes, stranger);
        }
        if (!reserved) {
            m_server->warn("request bodies fill the memory set aside for them; a request from %s was turned away",
                           m_remote.c_str());
            refuse(503, "busy", "The service is taking in too much at once; try again shortly.");
            return;
        }
        m_reserved = bytes;
        m_reservedForStranger = stranger;
        m_parser->body_limit(limit);
        // A request without a body (a GET, a wait) is whole with its head: it goes on now, rather
        // than after another pass of the loop for a read with nothing to read.
        if (m_parser->is_done()) {
            onBody({});
            return;
        }
        http::async_read(m_stream, m_buffer, *m_parser,
                         [self = this->shared_from_this()](const beast::error_code &error, size_t) { self->onBody(error); });
    }

    void releaseBody()
    {
        if (m_reserved == 0)
            return;
        std::lock_guard lock(m_server->limitsMutex);
        m_server->limits.release(std::exchange(m_reserved, 0), m_reservedForStranger);
    }

    template <class Head>
    static HttpRequest requestOf(const Head &message)
    {
        HttpRequest request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        const size_t question = request.target.find('?');
        request.path = request.target.substr(0, question);
        if (question != std::string::npos)
            request.query = request.target.substr(question + 1);
        for (const auto &field : message) {
            std::string name(field.name_string());
            for (char &c : name)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            request.headers.emplace_back(std::move(name), std::string(field.value()));
        }
        return request;
    }

    void onBody(const beast::error_code &error)
    {
        if (error == http::error::body_limit) {
            refuse(413, "too_large", "The request's body is too large.");
            return;
        }
        if (error) {
            if (httpFault(error))
                refuse(400, "bad_request", "The request is not valid HTTP.");
            else
                close();
            return;
        }
        auto message = m_parser->release();
        m_keepAlive = message.keep_alive();
        HttpRequest request = requestOf(message);
        request.body = std::move(message.body());
        // The peer's address, as read when the connection was taken (it stays for its life).
        request.remote = m_remote;
        // A long poll may hold the request for minutes; its own timer ends it.
        lowest().expires_never();
        onLoop([self = this->shared_from_this(), request = std::move(request)]() mutable {
            self->m_server->handler.handle(std::move(request), std::make_shared<Answer>(self));
        });
        watchHangUp();
    }

    // While the handler holds a request (a long poll may for minutes), a peer that hangs up ends
    // the connection at once: its descriptor and its place in the limits are freed, and the
    // handler hears that no answer is needed. Bytes sent ahead (the next request) are left for
    // their turn; the watch then ends, and the request's own time-out ends it.
    void watchHangUp()
    {
        const uint64_t request = ++m_requests;
        lowest().socket().async_wait(tcp::socket::wait_read,
                                     [self = this->shared_from_this(), request](const beast::error_code &error) {
                                         if (error || self->m_answered || request != self->m_requests)
                                             return;
                                         pollfd peer{self->lowest().socket().native_handle(), POLLRDHUP, 0};
                                         if (::poll(&peer, 1, 0) == 1 && (peer.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
                                             self->hangUp();
                                     });
    }

    void hangUp()
    {
        m_answered = true; // nothing is written to it any more
        close();
        releaseBody();
        releaseConnection();
        m_hungUp = true;
        if (auto gone = std::exchange(m_gone, nullptr))
            gone();
    }

    void onGone(std::function<void()> gone)
    {
        if (m_hungUp)
            gone();
        else if (!m_answered)
            m_gone = std::move(gone);
    }

    // Gives the connection's place in the server's limits back (once).
    void releaseConnection()
    {
        if (std::exchange(m_counted, false)) {
            std::lock_guard lock(m_server->limitsMutex);
            m_server->limits.close(m_limitKey, m_loopback);
        }
    }

    // An answer to a request that cannot be handed on; the connection ends after it.
    void refuse(int status, const char *code, const char *message)
    {
        m_keepAlive = false;
        respond({status, "application/json", errorBody(code, message)});
    }

    void close()
    {
        beast::error_code ignored;
        lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
        lowest().close();
    }

    // The handle the handler answers through, on the loop; it keeps the session until it answers.
    // The answer and the watch for a hang-up cross to the connection's thread, and a hang-up
    // comes back to the loop only while nothing was answered.
    class Answer final : public Responder {
    public:
        explicit Answer(std::shared_ptr<Session> session) : m_session(std::move(session)) {}
        void respond(HttpResponse response) override
        {
            *m_answered = true;
            if (auto session = std::exchange(m_session, nullptr)) {
                auto server = session->m_server;
                server->deliver(std::move(session), std::move(response));
            }
        }
        void onGone(std::function<void()> gone) override
        {
            if (!m_session)
                return;
            // Holds the loop, not the session: the session keeps it until it is answered or gone.
            auto onLoop = [loop = &m_session->m_server->loop, answered = m_answered, gone = std::move(gone)] {
                asio::post(*loop, [answered, gone] {
                    if (!*answered)
                        gone();
                });
            };
            m_session->onOwnThread(
                [session = m_session, onLoop = std::move(onLoop)]() mutable { session->onGone(std::move(onLoop)); });
        }

    private:
        std::shared_ptr<Session> m_session;
        // Read and written on the loop only.
        std::shared_ptr<bool> m_answered = std::make_shared<bool>(false);
    };

    std::shared_ptr<HttpServer::Private> m_server;
    std::string m_remote;
    std::string m_limitKey; // what the connection counts under
    bool m_loopback = false;
    Stream m_stream;
    size_t m_reserved = 0; // of the server's body budget, until the request is answered
    bool m_reservedForStranger = false;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    http::response<http::string_body> m_response;
    bool m_keepAlive = true;
    bool m_answered = false;
    bool m_counted = true;   // the connection still counts in the server's limits
    bool m_hungUp = false;   // the peer hung up while its request was held
    uint64_t m_requests = 0; // requests handed on, to tell a watch for hang-ups of an earlier one
    std::function<void()> m_gone;
};

} // namespace

void HttpServer::Private::accept()
{
    acceptor.async_accept(nextNetworkContext(), [self = shared_from_this()](const beast::error_code &error, tcp::socket socket) {
        if (error == asio::error::operation_aborted)
            return;
        if (!error) {
            self->accepted(std::move(socket));
            self->accept();
            return;
        }
        if (error == asio::error::no_descriptors || error.value() == ENFILE) {
            self->warn("no descriptor is left for another connection (%s); connections are turned away until"
                       " some end",
                       error.message().c_str());
            switch (self->turnAway()) {
            case TurnedAway::one:
                self->accept(); // the next may wait too
                break;
            case TurnedAway::none:
                // Accepting fails at once while no descriptor is free, though nobody waits: wait
                // for the next peer, and turn it away too unless some connections ended meanwhile.
                self->acceptor.async_wait(tcp::acceptor::wait_read, [self](const beast::error_code &error) {
                    if (!error)
                        self->accept();
                });
                break;
            case TurnedAway::noSpare:
                self->acceptLater(100); // nothing to take a peer with: try again in a moment
                break;
            }
            return;
        }
        if (error == asio::error::connection_aborted) {
            self->accept(); // the peer left before it was taken
            return;
        }
        self->warn("accepting a connection failed: %s", error.message().c_str());
        self->acceptLater(50);
    });
}

void HttpServer::Private::accepted(tcp::socket socket)
{
    beast::error_code ignored;
    const auto peer = socket.remote_endpoint(ignored);
    std::string remote = ignored ? std::string("unknown") : peer.address().to_string();
    const auto &address = peer.address();
    const bool loopback = !ignored
        && (address.is_loopback()
            || (address.is_v6() && address.to_v6().is_v4_mapped()
                && asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).is_loopback()));
    std::string key = ConnectionLimits::keyOf(remote);
    bool opened = false;
    size_t connections = 0;
    {
        std::lock_guard lock(limitsMutex);
        opened = limits.open(key, loopback);
        connections = limits.connections();
    }
    if (!opened) {
        warn("too many connections (%zu in all, or too many from %s); a new one was closed", connections, remote.c_str());
        socket.close(ignored);
        return;
    }
    socket.set_option(tcp::no_delay(true), ignored);
    auto begin = [this](auto session) {
        for (size_t i = 0; i < network.size(); ++i)
            if (&session->executor().context() == network[i].get())
                session->network = i;
        held(session);
        asio::post(session->executor(), [session] { session->start(); });
    };
    if (tls)
        begin(std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(shared_from_this(), std::move(remote),
                                                                              std::move(key), loopback, std::move(socket), *tls));
    else
        begin(std::make_shared<Session<beast::tcp_stream>>(shared_from_this(), std::move(remote), std::move(key), loopback,
                                                           std::move(socket)));
}

void HttpServer::Private::startNetwork()
{
    const unsigned cores = usableCores();
    const size_t count = options.networkThreads > 0 ? options.networkThreads : std::clamp(cores / 2, 1u, 4u);
    for (size_t i = 0; i < count; ++i) {
        network.push_back(std::make_unique<asio::io_context>(1));
        outboxes.push_back(std::make_unique<Outbox>());
        networkWork.push_back(asio::make_work_guard(*network.back()));
        // A timer's service opens the context's reactor and its descriptors now, rather than
        // with the first connection the context takes.
        asio::steady_timer opened(*network.back());
    }
    for (auto &context : network)
        networkThreads.emplace_back([&context] { context->run(); });
}

void HttpServer::Private::stopNetwork()
{
    if (networkThreads.empty())
        return;
    std::vector<std::shared_ptr<SessionBase>> open;
    {
        std::lock_guard lock(sessionsMutex);
        for (const auto &[pointer, session] : sessions)
            if (auto held = session.lock())
                open.push_back(std::move(held));
    }
    for (const auto &session : open)
        session->shutDown();
    open.clear();
    // Each thread ends once what its connections had under way has ended.
    stopped = true;
    networkWork.clear();
    for (auto &thread : networkThreads)
        thread.join();
    networkThreads.clear();
}

asio::io_context &HttpServer::Private::nextNetworkContext()
{
    if (network.empty())
        return loop;
    return *network[nextNetwork++ % network.size()];
}

void HttpServer::Private::deliver(std::shared_ptr<SessionBase> session, HttpResponse answer)
{
    if (stopped || outboxes.empty())
        return;
    const size_t n = session->network;
    Outbox &box = *outboxes[n];
    bool post = false;
    {
        std::lock_guard lock(box.mutex);
        (answer.afterOthers ? box.laterAnswers : box.answers).emplace_back(std::move(session), std::move(answer));
        post = !std::exchange(box.posted, true);
    }
    if (post)
        asio::post(*network[n], [self = shared_from_this(), n] { self->drain(n); });
}

void HttpServer::Private::drain(size_t n)
{
    Outbox &box = *outboxes[n];
    std::vector<std::pair<std::shared_ptr<SessionBase>, HttpResponse>> slice;
    {
        std::lock_guard lock(box.mutex);
        while (slice.size() < answersPerSlice && !(box.answers.empty() && box.laterAnswers.empty())) {
            auto &from = box.answers.empty() ? box.laterAnswers : box.answers;
            slice.push_back(std::move(from.front()));
            from.pop_front();
        }
    }
    for (auto &[session, answer] : slice)
        session->respondHere(std::move(answer));
    slice.clear();
    bool herd = false;
    {
        std::lock_guard lock(box.mutex);
        if (box.answers.empty() && box.laterAnswers.empty()) {
            box.posted = false;
            return;
        }
        herd = box.answers.empty();
    }
    // A herd's answers keep this thread busy for many milliseconds. A thread the kernel woke on
    // this core meanwhile (the loop, with another device's request) would wait for the scheduler's
    // tick, though another core may be idle: it runs now, between two slices. Answers to other
    // requests leave without a pause: each holds a device's next request back.
    if (herd)
        std::this_thread::yield();
    asio::post(*network[n], [self = shared_from_this(), n] { self->drain(n); });
}

void HttpServer::Private::held(const std::shared_ptr<SessionBase> &session)
{
    std::lock_guard lock(sessionsMutex);
    sessions.emplace(session.get(), session);
}

void HttpServer::Private::letGo(SessionBase *session)
{
    std::lock_guard lock(sessionsMutex);
    sessions.erase(session);
}

HttpServer::Private::TurnedAway HttpServer::Private::turnAway()
{
    if (spare < 0)
        spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (spare < 0)
        return TurnedAway::noSpare;
    ::close(spare);
    spare = -1;
    const int peer = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (peer >= 0)
        ::close(peer);
    spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (spare < 0)
        return TurnedAway::noSpare;
    return peer >= 0 ? TurnedAway::one : TurnedAway::none;
}

void HttpServer::Private::acceptLater(int millis)
{
    retry.expires_after(std::chrono::milliseconds(millis));
    retry.async_wait([self = shared_from_this()](const beast::error_code &error) {
        if (!error && self->acceptor.is_open())
            self->accept();
    });
}

void HttpServer::Private::warn(const char *format, ...)
{
    std::lock_guard lock(warningMutex);
    const auto now = std::chrono::steady_clock::now();
    if (now - lastWarning < std::chrono::seconds(1)) {
        ++unsaid;
        return;
    }
    lastWarning = now;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (unsaid > 0)
        VLOG_WARN("%s (and %zu more of these warnings since the last one)", text, std::exchange(unsaid, 0));
    else
        VLOG_WARN("%s", text);
}

HttpServer::HttpServer(EventLoop &loop, ServerOptions options, RequestHandler &handler)
    : d(std::make_shared<Private>(loop, std::move(options), handler))
{}

HttpServer::~HttpServer()
{
    beast::error_code ignored;
    d->acceptor.close(ignored);
    d->retry.cancel();
    d->stopNetwork();
}

bool HttpServer::listen(std::string *error)
{
    beast::error_code ec;
    const auto address = asio::ip::make_address(d->options.address, ec);
    if (ec) {
        *error = "\"" + d->options.address + "\" is not an IP address";
        return false;
    }
    if (!d->options.tls && !isLoopbackAddress(d->options.address)) {
        *error = "plain HTTP is only served on a loopback address";
        return false;
    }
    if (d->options.tls) {
        d->tls.emplace(asio::ssl::context::tls_server);
        d->tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3
                            | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
        d->tls->use_certificate_chain(asio::buffer(d->options.certificatePem), ec);
        if (!ec)
            d->tls->use_private_key(asio::buffer(d->options.privateKeyPem), asio::ssl::context::pem, ec);
        if (ec) {
            *error = "the TLS certificate or key cannot be used: " + ec.message();
            return false;
        }
    }
    const tcp::endpoint endpoint(address, d->options.port);
    d->acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        d->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        d->acceptor.bind(endpoint, ec);
    if (!ec)
        d->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        *error = "cannot listen on " + d->options.address + " port " + std::to_string(d->options.port) + ": " + ec.message();
        return false;
    }
    // As many connections as the descriptors allow, with some left for the databases and the
    // log; one descriptor is kept spare to turn peers away should they run out all the same.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        d->limits = ConnectionLimits(ConnectionLimits::connectionsFor(files.rlim_cur), ConnectionLimits::mostPerAddress,
                                     ConnectionLimits::bufferedBodyBytes, ConnectionLimits::strangerBodyBytes);
    d->spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    d->acceptor.non_blocking(true, ec);
    d->startNetwork();
    d->accept();
    return true;
}

uint16_t HttpServer::port() const
{
    beast::error_code ignored;
    return d->acceptor.local_endpoint(ignored).port();
}

size_t HttpServer::connections() const
{
    std::lock_guard lock(d->limitsMutex);
    return d->limits.connections();
}

bool isLoopbackAddress(const std::string &address)
{
    beast::error_code ec;
    const auto parsed = asio::ip::make_address(address, ec);
    return !ec && parsed.is_loopback();
}

} // namespace svc
