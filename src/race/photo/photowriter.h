#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel::race {

// Writes the bytes beside the file and puts them in its place, replacing an existing one
// (whichever account of the folder's group wrote it). Raises
// "Cannot create file "%s". %s" with the system's reason when the file cannot be
// created, and also when the bytes cannot all be written (a full disk), so that a
// short photo is never taken for a stored one.
void writePhotoFile(const QString& path, const QByteArray& bytes);

} // namespace quorvel::race
