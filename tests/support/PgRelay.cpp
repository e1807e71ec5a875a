/*
 * Carries bytes between a program and a PostgreSQL server on one background thread, and breaks the
 * traffic on request. The thread polls a wake pipe, a loopback listener and both sockets of each
 * connection pair, and passes on what it reads. The test's thread talks to it through atomic
 * flags, a marker kept under a mutex, and bytes written to the pipe. Bytes from the program are
 * searched for the marker before they are sent on; a match is handed to the cut, which ends that
 * pair alone.
 */
#include "PgRelay.h"

#include "data/Connection.h"
#include "data/DatabaseError.h"

#include <QUrl>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace varko::test {

namespace {

// send() may take just part of the data, so this loops until all of it is handed over. False means
// the connection is lost, perhaps after some bytes went out.
bool sendAll(int fd, const char* data, size_t n)
{
    while (n > 0) {
        // Without MSG_NOSIGNAL, writing to a connection the other end has closed would raise
        // SIGPIPE and kill the whole test process.
        const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        n -= size_t(w);
    }
    return true;
}

// Reads what `fd` sends for up to `ms`, until `until` returns true of all that came or the
// other end closes; answers what came.
template <typename Until> QByteArray readFor(int fd, int ms, Until until)
{
    QByteArray got;
    // The deadline is set once, so an answer that trickles in does not prolong the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buf[65536];
    // The condition sees all the bytes gathered so far, so a pattern split between two reads is
    // still found.
    while (!until(got)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        got.append(buf, int(n));
    }
    return got;
}

// Setting both to -1 marks the pair as dead for run(), which then erases it, and makes a second
// call on the same pair harmless.
void closeBoth(int& a, int& b)
{
    if (a >= 0)
        ::close(a);
    if (b >= 0)
        ::close(b);
    a = b = -1;
}

} // namespace

// The size is given because the message holds zero bytes, at which a plain C string would end: 1 +
// 4 + 7 = 12, and the length field counts 11 of them. The literal is split after \x0b because the
// C of COMMIT is a hex digit and would be read as part of the escape.
QByteArray PgRelay::commitMessage()
{
    // 'Q', the length (4 + "COMMIT" and its terminating zero), the text.
    return QByteArray("Q\0\0\0\x0b"
                      "COMMIT\0",
                      12);
}

PgRelay::PgRelay(const QString& serverUrl) : m_serverUrl(serverUrl)
{
    const QUrl u(serverUrl);
    m_host = u.host().toUtf8();
    m_serverPort = u.port(5432);
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname() below reads back which one it was.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(m_listen, 16) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0 || ::pipe(m_wake) != 0)
        qFatal("PgRelay: no loopback port to listen on");
    m_port = ntohs(a.sin_port);
    // Started last: run() uses the listening socket and the pipe at once.
    m_thread = std::thread([this] { run(); });
}

// The order matters: the flag is set before the wake so that the thread sees it, and the
// descriptors are closed after the join because the thread polls them until it ends.
PgRelay::~PgRelay()
{
    m_stop = true;
    wake();
    m_thread.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

QString PgRelay::url(const QString& database) const
{
    // The user and whatever else the server's URL holds are kept; just the host, port and database
    // are replaced.
    QUrl u(m_serverUrl);
    u.setHost(QStringLiteral("127.0.0.1"));
    u.setPort(m_port);
    u.setPath("/" + database);
    return u.toString();
}

// A byte in the pipe makes poll() in run() return at once; otherwise a changed flag could go
// unnoticed for up to 500 ms.
void PgRelay::wake()
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &c, 1);
}

// run() reads the flag at the start of a pass, so a pass under way may still carry bytes. What
// arrives during the freeze stays in the sockets' buffers and is carried after thaw().
void PgRelay::freeze()
{
    m_frozen = true;
    wake();
}

void PgRelay::thaw()
{
    m_frozen = false;
    wake();
}

// Arms a single cut, replacing one still waiting. No wake is needed, since the marker is looked at
// when the program's next bytes arrive.
void PgRelay::cutAt(const QByteArray& marker, Cut how)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_marker = marker;
    m_how = how;
    m_cutDone = false;
}

void PgRelay::terminateBackendOf(int serverSocket)
{
    // The server knows the relay's end of that connection by its port.
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(serverSocket, reinterpret_cast<sockaddr*>(&a), &len);
    try {
        Connection admin;
        // Connects to the server directly: this runs on the relay's own thread, which could not
        // serve a connection made through itself.
        admin.open(m_serverUrl);
        admin.select("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE client_port "
                     "= CAST(? AS integer)",
                     {int(ntohs(a.sin_port))});
    } catch (const DatabaseError& e) {
        qWarning("PgRelay: the session could not be ended: %s", qPrintable(e.message()));
    }
}

// Runs on the relay's thread, so the other pairs wait until it ends, which can take as long as the
// 10 second limits of the reads below.
void PgRelay::cut(Pair& p, const QByteArray& chunk, Cut how)
{
    // Told before the program can see anything of it.
    m_cutDone = true;
    switch (how) {
    case Cut::BeforeServer:
        break;
    case Cut::AfterAnswer:
        // The server carries the statement out and answers up to "ready for query"; the
        // answer goes nowhere.
        sendAll(p.server, chunk.constData(), size_t(chunk.size()));
        readFor(p.server, 10000,
                [](const QByteArray& got) { return got.contains(QByteArray("Z\0\0\0\x05", 5)); });
        break;
    case Cut::ByTheServer: {
        // The server ends the session before it reads the statement; what it says then
        // (its notice of termination) reaches the program, then the end of the connection.
        terminateBackendOf(p.server);
        // The condition is never true, so this reads until the server closes the connection or 10
        // seconds pass.
        const QByteArray said = readFor(p.server, 10000, [](const QByteArray&) { return false; });
        sendAll(p.client, said.constData(), size_t(said.size()));
        break;
    }
    }
    closeBoth(p.client, p.server);
}

// Carries one read's worth of bytes one way. False means the pair is finished: an end closed, a
// send failed or the cut was made.
bool PgRelay::relay(Pair& p, bool fromClient)
{
    char buf[65536];
    const int from = fromClient ? p.client : p.server;
    const int to = fromClient ? p.server : p.client;
    const ssize_t n = ::recv(from, buf, sizeof buf, 0);
    if (n <= 0)
        return false;
    const QByteArray chunk(buf, int(n));
    if (fromClient) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_marker.isEmpty() && chunk.contains(m_marker)) {
            const Cut how = m_how;
            // Cleared so that the cut happens once. The lock is released before cut(), which may
            // wait for seconds while a test calls cutAt().
            m_marker.clear();
            lock.unlock();
            cut(p, chunk, how);
            return false;
        }
    }
    return sendAll(to, chunk.constData(), size_t(chunk.size()));
}

void PgRelay::run()
{
    std::vector<Pair> pairs;
    while (!m_stop) {
        // Read once per pass: the descriptors polled and the pairs handled below must agree even
        // if freeze() or thaw() is called in between.
        const bool frozen = m_frozen;
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
        if (!frozen)
            for (const Pair& p : pairs) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
        if (::poll(fds.data(), nfds_t(fds.size()), 500) <= 0)
            continue;
        // Only the pairs that were polled have answers; one accepted below waits for the next.
        const size_t polled = frozen ? 0 : pairs.size();
        if (fds[0].revents & POLLIN) {
            char drain[64];
            [[maybe_unused]] const ssize_t n = ::read(m_wake[0], drain, sizeof drain);
        }
        if (fds[1].revents & POLLIN) {
            Pair p;
            p.client = ::accept(m_listen, nullptr, nullptr);
            p.server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(quint16(m_serverPort));
            ::inet_pton(AF_INET, m_host.constData(), &a.sin_addr);
            if (p.client >= 0 && p.server >= 0 &&
                ::connect(p.server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
                pairs.push_back(p);
            else
                closeBoth(p.client, p.server); // the server is down: refused at once
        }
        if (frozen)
            continue;
        // fds[2 + 2i] is pair i's program side, fds[3 + 2i] its server side.
        for (size_t i = 0; i < polled; ++i) {
            Pair& p = pairs[i];
            const short fromClient = fds[2 + 2 * i].revents, fromServer = fds[3 + 2 * i].revents;
            bool open = true;
            // A hang-up or error must also lead to a read: recv() then reports the end and the
            // pair is closed. Left alone, it would make poll() return at once on every pass.
            if (fromClient & (POLLIN | POLLHUP | POLLERR))
                open = relay(p, true);
            // Skipped when the first direction ended the pair, since cut() may already have closed
            // both sockets.
            if (open && (fromServer & (POLLIN | POLLHUP | POLLERR)))
                open = relay(p, false);
            if (!open)
                closeBoth(p.client, p.server);
        }
        // Erased after the loop, because removing a pair earlier would shift the later ones away
        // from their places in fds.
        std::erase_if(pairs, [](const Pair& p) { return p.client < 0; });
    }
    for (Pair& p : pairs)
        closeBoth(p.client, p.server);
}

} // namespace varko::test
