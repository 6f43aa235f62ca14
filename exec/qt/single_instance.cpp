/*
 * Lets a second copy of a program find the first over a local socket and have its window raised.
 * Both sides derive the socket path from class name and title, so they meet only if these and the
 * environment agree. BringExistingInstanceToTop connects and writes one request line;
 * InstanceListener accepts it, reads it and raises its window.
 */
#include "exec/qt/single_instance.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <unistd.h>

#include <cstdlib>

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr std::size_t kLongestSocketPath = 100;
const QByteArray kRaiseRequest = "raise\n";

void BringToTop(QWidget* window) {
  if (!window) return;
  // show() alone would leave a minimised window minimised.
  if (window->isMinimized()) window->showNormal();
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace

std::string InstanceSocketName(const std::string& className, const std::string& title) {
  // The newline keeps the two parts distinct: "ab" with "c" hashes differently from "a" with "bc".
  QByteArray key = QByteArray::fromStdString(className + '\n' + title);
  QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/') {
    // With /run/user/1000 the path takes 14 + 6 + 24 = 44 bytes.
    std::string name = std::string(runtime) + "/vork-" + hash.toStdString();
    // A local socket's path must fit the 108 bytes of its address.
    if (name.size() < kLongestSocketPath) return name;
  }
  // The temporary folder can be shared between users, so the user id goes into the name.
  return (QDir::tempPath() + "/vork-" + QString::number(::getuid()) + "-").toStdString() + hash.toStdString();
}

bool BringExistingInstanceToTop(const std::string& className, const std::string& title) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(InstanceSocketName(className, title)));
  if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
  socket.write(kRaiseRequest);
  // The socket is destroyed on return, so the bytes are pushed out here without relying on an
  // event loop. True means a connection was made, not that the window was raised.
  socket.waitForBytesWritten(kConnectTimeoutMs);
  socket.disconnectFromServer();
  return true;
}

InstanceListener::InstanceListener(const std::string& className, const std::string& title, QWidget* window,
                                   QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)), window_(window) {
  QString name = QString::fromStdString(InstanceSocketName(className, title));
  // A live instance answers on the socket, and then this one does not
  // listen. (Listening with access options would silently replace its socket.)
  {
    QLocalSocket probe;
    probe.connectToServer(name);
    // Returning here leaves the server idle, so IsListening() gives false.
    if (probe.waitForConnected(kConnectTimeoutMs)) return;
  }
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // Removal comes only after the probe got no answer; otherwise it would cut a live instance off
  // from later callers.
  if (!server_->listen(name) && server_->serverError() == QAbstractSocket::AddressInUseError) {
    // A socket left by an instance that ended without closing it.
    QLocalServer::removeServer(name);
    server_->listen(name);
  }
  connect(server_, &QLocalServer::newConnection, this, &InstanceListener::AnswerConnection);
}

InstanceListener::~InstanceListener() = default;

bool InstanceListener::IsListening() const { return server_->isListening(); }

void InstanceListener::AnswerConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    auto answer = [this, socket] {
      // A request may arrive in pieces: fewer than 6 bytes without a newline stay buffered until
      // the next readyRead.
      if (socket->canReadLine() || socket->bytesAvailable() >= kRaiseRequest.size()) {
        if (socket->readLine(64) == kRaiseRequest) BringToTop(window_);
        socket->disconnectFromServer();
      }
    };
    connect(socket, &QLocalSocket::readyRead, this, answer);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Data that came before readyRead was connected would raise no signal, so the socket is
    // checked once directly.
    answer();
  }
}
