#pragma once
// The per-user folder for the programs' named objects and local sockets: $XDG_RUNTIME_DIR/kuv, else
// /tmp/kuv-<uid>. It is created with mode 0700 and refused (empty result) when it is not a directory
// owned by this user, so no other user can plant or see the objects of this one.

#include <QString>

QString KuvRuntimeFolder();

// A file name made from an object's name: the name's case is kept, and every character that could
// leave the folder or trouble a shell ('/', '\', '%', controls, ...) is percent-encoded.
QString SafeObjectFileName(const QString &name);
