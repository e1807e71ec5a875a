// A TCP relay between the program and a PostgreSQL server, which a test breaks the way a
// network or a server breaks: it stops carrying bytes (a network that drops them silently,
// the connections left open), or it cuts one connection at the statement that carries a
// marker, before the server sees it, after the server answered it (the answer lost on its
// way back), or by the server ending that session (pg_terminate_backend from another
// connection).
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>

namespace varko::test {

class PgRelay
{
public:
    enum class Cut
    {
        BeforeServer, // the statement never reaches the server
        AfterAnswer,  // the server carries it out and answers; the answer is lost
        ByTheServer,  // the server ends the session as the statement arrives
    };

    // Relays to the server of `serverUrl` ("postgresql://user@host:port/db") from a free
    // loopback port.
    explicit PgRelay(const QString& serverUrl);
    ~PgRelay();
    PgRelay(const PgRelay&) = delete;
    PgRelay& operator=(const PgRelay&) = delete;

    // The address of a database of the server, reached through the relay.
    QString url(const QString& database) const;

    // Stops carrying bytes both ways (new connections are taken and get nothing), until
    // thaw().
    void freeze();
    void thaw();
    // The next time the program sends a message that contains `marker`, its connection is
    // cut as `how` says; the relay carries everything else as it comes.
    void cutAt(const QByteArray& marker, Cut how);
    // Whether the cut asked for was made.
    bool cutDone() const { return m_cutDone; }

    // The simple query message of COMMIT, as libpq sends it.
    static QByteArray commitMessage();

private:
    struct Pair
    {
        int client = -1;
        int server = -1;
    };
    void run();
    bool relay(Pair& p, bool fromClient);
    void cut(Pair& p, const QByteArray& chunk, Cut how);
    void terminateBackendOf(int serverSocket);
    void wake();

    QString m_serverUrl;
    QByteArray m_host;
    int m_serverPort = 0;
    int m_port = 0;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_frozen{false};
    std::atomic<bool> m_cutDone{false};
    std::mutex m_mutex; // guards the marker and its cut
    QByteArray m_marker;
    Cut m_how = Cut::BeforeServer;
    std::thread m_thread;
};

} // namespace varko::test
