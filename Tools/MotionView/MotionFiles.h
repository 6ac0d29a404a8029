// Files the motion view tools read and write whole.
//
// WriteTextFile(Path, Bytes, Error) replaces Path with Bytes atomically: a
// temporary file beside the target, written, flushed and closed, then
// renamed over it (the directory entry flushed after). On any failure (a
// full disk, a write refused, a target that cannot be replaced) it returns
// false with Error set ("cannot write <path>", and the reason when the
// system gave one), the previous file stays as it was and no temporary file
// is left behind. The folder of Path must exist: it is not created. A path
// that names something other than a regular file (a directory, a device, a
// FIFO, or a link to one) is refused ("cannot write <path>: not a regular
// file"), not replaced; through a link to a regular file the file it leads to
// is replaced and the link stays; the replaced file's permission bits and,
// where the caller may set it, its owner carry over.
//
// ReadWholeFile(Path, Bytes, Error) reads a whole regular file. Anything
// else (a FIFO, a device, a socket, a directory) is refused without being
// read or waited on: Error "<path>: not a regular file". A path that cannot
// be opened or read gives "cannot open <path>: <reason>" or "cannot read
// <path>". Bytes is replaced only on success.
//
// No state is kept; calls may run on several threads.
#pragma once

#include <string>

namespace KelMotionView
{
bool WriteTextFile(const std::string& Path, const std::string& Bytes, std::string& Error);
bool ReadWholeFile(const std::string& Path, std::string& Bytes, std::string& Error);
} // namespace KelMotionView
