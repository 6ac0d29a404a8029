// Shared helpers of the test suites: temporary directories, reading whole
// files, and gtest printing of engine strings.
#pragma once

#include "CoreMinimal.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace KelTest
{
// A fresh directory under the system's temporary folder, removed with
// everything in it when the object goes. With bEnter, the process's working
// directory moves into it for the object's life.
class FScopedTempDir
{
public:
	explicit FScopedTempDir(bool bEnter = false);
	~FScopedTempDir();
	FScopedTempDir(const FScopedTempDir&) = delete;
	FScopedTempDir& operator=(const FScopedTempDir&) = delete;

	// Absolute path, without a trailing "/".
	const std::string& Path() const { return Dir; }
	std::string operator/(const std::string& Name) const { return Dir + "/" + Name; }

private:
	std::string Dir;
	std::string PreviousWorkingDir;
};

// While it lives, writes that would make a file larger than Bytes fail
// (RLIMIT_FSIZE, with SIGXFSZ ignored), for root as well: a full disk as a
// test can have it. Process-wide; the previous limit and handler come back
// at the end of the scope.
class FScopedFileSizeLimit
{
public:
	explicit FScopedFileSizeLimit(uint64 Bytes);
	~FScopedFileSizeLimit();
	FScopedFileSizeLimit(const FScopedFileSizeLimit&) = delete;
	FScopedFileSizeLimit& operator=(const FScopedFileSizeLimit&) = delete;

private:
	void (*PreviousHandler)(int) = nullptr;
	uint64 PreviousCur = 0;
	uint64 PreviousMax = 0;
};

// A copy of some bytes that ends where an inaccessible page begins: a read
// past their end faults at once, with or without a sanitizer. For readers
// that take a caller's bytes in place.
class FGuardedBytes
{
public:
	explicit FGuardedBytes(std::string_view Bytes);
	~FGuardedBytes();
	FGuardedBytes(const FGuardedBytes&) = delete;
	FGuardedBytes& operator=(const FGuardedBytes&) = delete;

	std::string_view View() const { return std::string_view(Data, Length); }

private:
	void* Map = nullptr;
	size_t MapBytes = 0;
	const char* Data = nullptr;
	size_t Length = 0;
};

// Whole file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::string& Path);
void WriteFileBytes(const std::string& Path, const std::string& Bytes);
bool PathExists(const std::string& Path);

inline FString Utf8(const std::string& S)
{
	return FString::FromUtf8(S);
}

// The mark FF FE and the text's UTF-16 code units, low byte first: what the
// engine's automatic encoding saves for text beyond 7 bits.
inline std::string Utf16LeWithMark(const FString& Text)
{
	std::string Bytes = "\xFF\xFE";
	for (const TCHAR C : Text.View())
	{
		Bytes.push_back(char(C & 0xFF));
		Bytes.push_back(char(C >> 8));
	}
	return Bytes;
}
} // namespace KelTest

// gtest prints FString values as UTF-8.
inline void PrintTo(const FString& S, std::ostream* Out)
{
	*Out << '"' << S.ToUtf8() << '"';
}
