// "-" in place of a document's path: the document comes on standard input.
//
// FStandardInput reads standard input whole, once (Read), and, for readers
// that take a path, keeps a copy in a private temporary file (CopyPath: a
// regular file, mode 0600, in a fresh directory of mode 0700 under the
// system's temporary directory), removed with the object. Errors say why
// in a few words ("cannot read standard input: ...").
#pragma once

#include <string>

inline constexpr const char* StandardInputName = "-";

inline bool IsStandardInput(const std::string& Path)
{
	return Path == StandardInputName;
}

class FStandardInput
{
public:
	FStandardInput() = default;
	~FStandardInput();
	FStandardInput(const FStandardInput&) = delete;
	FStandardInput& operator=(const FStandardInput&) = delete;

	bool Read(std::string& Error);
	const std::string& Bytes() const { return Text; }
	// Reads when not read yet, then writes the copy; its path, or empty with
	// Error set.
	std::string CopyPath(std::string& Error);

private:
	bool bRead = false;
	std::string Text;
	std::string Dir;
	std::string Copy;
};
