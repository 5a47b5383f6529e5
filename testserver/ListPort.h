#pragma once
// The list port. The list-push side of the server lives in its own files and
// registers a factory here; main creates the service when it starts. With no
// service registered the port is only reserved: it accepts connections and
// ignores what they send.
#include <QHostAddress>
#include <QObject>

#include <functional>
#include <memory>

class ServerContext;

class ListPortService : public QObject
{
public:
    ~ListPortService() override = default;
    // Starts listening on address:port (0 picks a free port); false on failure.
    virtual bool start(const QHostAddress &address, quint16 port) = 0;
    // The port actually listened on.
    virtual quint16 port() const = 0;
};

using ListPortFactory = std::function<std::unique_ptr<ListPortService>(ServerContext &)>;

// Registers the list-push implementation (one per program).
void SetListPortFactory(ListPortFactory factory);
// Builds the registered service, or the reserving placeholder.
std::unique_ptr<ListPortService> CreateListPortService(ServerContext &server);

#define TESTSERVER_LIST_PORT(factory)                                              \
    [[maybe_unused]] static const bool TESTSERVER_LIST_PORT_REGISTERED = \
        (SetListPortFactory(factory), true);
