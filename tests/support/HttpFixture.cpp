#include "HttpFixture.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// Nothing a test does waits longer than this on one connection.
const int READ_LIMIT_MS = 5000;

// Binding port 0 lets the kernel choose a free port, and getsockname reads it back into *port.
// Returns the socket, or -1 with *port untouched.
int bindLoopback(int* port)
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
    {
        return -1;
    }
    const int yes = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        close(s);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return s;
}

// False when the peer has gone before it took everything.
bool sendAll(int connection, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size())
    {
        // MSG_NOSIGNAL makes a vanished peer an error return instead of SIGPIPE. A return of 0
        // also counts as failure, so the loop cannot spin.
        const ssize_t n = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
        {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Only these codes get their own reason phrase; any other status is sent with the generic word.
const char* reasonOf(int status)
{
    switch (status)
    {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}
} // namespace

HttpFixture::HttpFixture()
    : listenSocket(-1), listenPort(0), stopping(false), mode(Answer), status(200), body("0\n"),
      streamTotal(0), trickleMs(0)
{
    listenSocket = bindLoopback(&listenPort);
    // With a backlog of 16, the constructor throws when the socket cannot be made or cannot
    // listen, so a test never runs against no server.
    if (listenSocket < 0 || listen(listenSocket, 16) != 0)
    {
        throw std::runtime_error("HttpFixture: cannot listen on 127.0.0.1");
    }
    // The thread starts only once listenSocket is set, because serve polls it at once.
    thread = std::thread(&HttpFixture::serve, this);
}

HttpFixture::~HttpFixture()
{
    stopping = true;
    thread.join();
    // Only the server thread adds to heldOpen, so after the join nothing can add to it while it is
    // closed.
    for (int connection : heldOpen)
    {
        close(connection);
    }
    close(listenSocket);
}

// Each setter affects only requests whose head is read after it returns, because handle takes its
// snapshot after reading the head. Fields the setter does not set, such as streamHead here, keep
// their earlier values.
void HttpFixture::answer(const std::string& text, int statusCode)
{
    std::lock_guard<std::mutex> lock(mutex);
    mode = Answer;
    status = statusCode;
    body = text;
}

void HttpFixture::silent()
{
    std::lock_guard<std::mutex> lock(mutex);
    mode = Silent;
}

void HttpFixture::closeMidAnswer(const std::string& bodyStart)
{
    std::lock_guard<std::mutex> lock(mutex);
    mode = CloseMidAnswer;
    status = 200;
    body = bodyStart;
}

void HttpFixture::stream(const std::string& piece, size_t total, const std::string& head)
{
    std::lock_guard<std::mutex> lock(mutex);
    mode = Stream;
    status = 200;
    // streamTo repeats the piece until its block reaches 64 KiB, and an empty piece would never
    // grow the block.
    body = piece.empty() ? std::string("x") : piece;
    streamTotal = total;
    streamHead = head;
}

void HttpFixture::trickle(const std::string& piece, int everyMs, const std::string& head)
{
    std::lock_guard<std::mutex> lock(mutex);
    mode = Trickle;
    status = 200;
    body = piece;
    trickleMs = everyMs;
    streamHead = head;
}

// The callback runs on the server thread, outside the lock, after the head has been recorded and
// before the answer is sent.
void HttpFixture::onRequest(const std::function<void()>& function)
{
    std::lock_guard<std::mutex> lock(mutex);
    callback = function;
}

std::string HttpFixture::host() const
{
    return "127.0.0.1:" + std::to_string(listenPort);
}

void HttpFixture::useForHighscores() const
{
    setenv("QUARROW_HIGHSCORE_HOST", host().c_str(), 1);
}

std::vector<std::string> HttpFixture::heads() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return requestHeads;
}

// The target lies between the first two spaces. It is "" when the head has fewer than two spaces,
// e.g. an empty head from a client that sent nothing.
std::vector<std::string> HttpFixture::targets() const
{
    std::vector<std::string> result;
    for (const std::string& head : heads())
    {
        // "GET <target> HTTP/1.1"
        const size_t first = head.find(' ');
        const size_t second = first == std::string::npos ? first : head.find(' ', first + 1);
        result.push_back(second == std::string::npos ? "" : head.substr(first + 1, second - first - 1));
    }
    return result;
}

// The result tells whether at least count heads had arrived within ms. Heads cut short by a
// timeout or a hang-up count too.
bool HttpFixture::waitForRequests(size_t count, int ms) const
{
    std::unique_lock<std::mutex> lock(mutex);
    return arrived.wait_for(lock, std::chrono::milliseconds(ms),
                            [&] { return requestHeads.size() >= count; });
}

// Connections are served one at a time to the end, so a long trickle or stream holds back the
// requests after it.
void HttpFixture::serve()
{
    while (!stopping)
    {
        pollfd waiting = {listenSocket, POLLIN, 0};
        if (poll(&waiting, 1, 20) <= 0)
        {
            continue;
        }
        const int connection = accept4(listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0)
        {
            handle(connection);
        }
    }
}

// One request per connection: read the head up to its blank line, then answer by the mode.
void HttpFixture::handle(int connection)
{
    std::string head;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(READ_LIMIT_MS);
    // The head is read until a blank line, a hang-up, stopping or the 5 s limit, whichever comes
    // first. Whatever arrived is recorded, even when it is empty, and it can include bytes after
    // the blank line.
    while (head.find("\r\n\r\n") == std::string::npos && !stopping && std::chrono::steady_clock::now() < end)
    {
        pollfd readable = {connection, POLLIN, 0};
        if (poll(&readable, 1, 20) <= 0)
        {
            continue;
        }
        char buffer[1024];
        const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
        {
            break;
        }
        head.append(buffer, static_cast<size_t>(n));
    }

    Mode currentMode;
    int currentStatus;
    std::string currentBody;
    size_t currentTotal;
    int currentEveryMs;
    std::string currentHead;
    std::function<void()> currentCallback;
    {
        std::lock_guard<std::mutex> lock(mutex);
        requestHeads.push_back(head);
        currentMode = mode;
        currentStatus = status;
        currentBody = body;
        currentTotal = streamTotal;
        currentEveryMs = trickleMs;
        currentHead = streamHead;
        currentCallback = callback;
    }
    arrived.notify_all();
    if (currentCallback)
    {
        currentCallback();
    }

    if (currentMode == Silent)
    {
        // Closed when the fixture ends; the client gives up on its own.
        heldOpen.push_back(connection);
        return;
    }
    if (currentMode == Trickle)
    {
        trickleTo(connection, currentHead, currentBody, currentEveryMs);
        close(connection);
        return;
    }
    if (currentMode == Stream)
    {
        streamTo(connection, currentHead, currentBody, currentTotal, end);
        close(connection);
        return;
    }
    // CloseMidAnswer promises 100 bytes more than it sends, e.g. body "abc" gives Content-Length
    // 103 and then a close, so the client sees a cut-off body.
    const size_t promised = currentBody.size() + (currentMode == CloseMidAnswer ? 100 : 0);
    sendAll(connection, "HTTP/1.1 " + std::to_string(currentStatus) + " " + reasonOf(currentStatus) +
                            "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(promised) +
                            "\r\nConnection: close\r\n\r\n" + currentBody);
    close(connection);
}

// Sends only when the socket takes more, so neither a client that stops reading nor the
// fixture's end waits on a blocked send.
void HttpFixture::streamTo(int connection, const std::string& head, const std::string& piece, size_t total,
                           std::chrono::steady_clock::time_point end)
{
    // The block is a whole number of pieces, so wrapping offset at its end keeps the pattern
    // unbroken. For example, a 10-byte piece gives 6554 copies, 65540 bytes.
    std::string block;
    while (block.size() < 64 * 1024)
    {
        block += piece;
    }
    // There is no Content-Length: the close marks the end. head forms the first bytes of the body
    // and is not counted in total.
    if (!sendAll(connection,
                 "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" + head))
    {
        return;
    }
    size_t offset = 0;
    size_t sent = 0;
    while (sent < total && !stopping && std::chrono::steady_clock::now() < end)
    {
        pollfd writable = {connection, POLLOUT, 0};
        if (poll(&writable, 1, 20) <= 0)
        {
            continue;
        }
        if ((writable.revents & (POLLERR | POLLHUP)) != 0)
        {
            return;
        }
        // Each send is capped by both the rest of the block and the rest of total. For example, at
        // offset 65000 of 65540 with plenty left, it sends 540 and offset wraps to 0.
        const size_t length = std::min(block.size() - offset, total - sent);
        const ssize_t n = send(connection, block.data() + offset, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        {
            continue;
        }
        if (n <= 0)
        {
            return;
        }
        sent += static_cast<size_t>(n);
        offset = (offset + static_cast<size_t>(n)) % block.size();
    }
}

void HttpFixture::trickleTo(int connection, const std::string& head, const std::string& piece, int everyMs)
{
    if (!sendAll(connection,
                 "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" + head))
    {
        return;
    }
    // A trickle runs for at most 60 s, apart from the 5 s limit that handle puts on reading.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(everyMs);
    while (!stopping && std::chrono::steady_clock::now() < end)
    {
        // A client that hangs up is seen at once, not only at the next piece.
        pollfd gone = {connection, POLLIN, 0};
        // A hang-up is seen as readable with recv returning 0. A byte the client does send is read
        // and dropped.
        if (poll(&gone, 1, 20) > 0)
        {
            char byte;
            if (recv(connection, &byte, 1, MSG_DONTWAIT) <= 0)
            {
                return;
            }
        }
        if (std::chrono::steady_clock::now() >= next)
        {
            if (!sendAll(connection, piece))
            {
                return;
            }
            // next moves on by everyMs from its own last value, not from now, so the pieces keep
            // to their schedule.
            next += std::chrono::milliseconds(everyMs);
        }
    }
}

// Returns a loopback port that was free a moment ago, or 0 when binding fails. Nothing in this
// fixture listens on it.
int unusedLoopbackPort()
{
    int port = 0;
    const int s = bindLoopback(&port);
    if (s >= 0)
    {
        close(s);
    }
    return port;
}
