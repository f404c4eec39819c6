#pragma once
// The per-user folder for the programs' named objects and local sockets: $XDG_RUNTIME_DIR/kuv, else
// /tmp/kuv-<uid>. It is created with mode 0700 and refused (empty result) when it is not a directory
// owned by this user, so no other user can plant or see the objects of this one.

#include <QString>

class QLocalServer;
class QObject;

QString KuvRuntimeFolder();

// A file name made from an object's name: the name's case is kept, and every character that could
// leave the folder or trouble a shell ('/', '\', '%', controls, ...) is percent-encoded.
QString SafeObjectFileName(const QString &name);

// True when a live server answers at the local socket path (so the name is not free); false for a
// socket file left by a program that died.
bool LocalSocketIsLive(const QString &path);

// A server listening on the local socket path, or nullptr when a live server holds it already (or
// the path is unusable). A socket file left by a program that was killed is removed first. No
// socket options: with them the server would be renamed into place over a live socket; the
// folder's mode keeps other users out.
QLocalServer *ListenOnLocalSocket(const QString &path, QObject *parent);
