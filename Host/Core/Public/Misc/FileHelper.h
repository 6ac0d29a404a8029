// Whole-file reads and writes of text and bytes.
//
// Saving (SaveStringToFile, SaveArrayToFile):
//  - missing parent directories of Filename are created first;
//  - the bytes go to a new temporary file in the target's directory, which
//    then replaces the target in one rename. A save that fails at any step
//    returns false, leaves the previous file (if any) as it was and removes
//    its temporary file; readers never see a partly written target.
//  - a symbolic link at Filename stays a link: the save replaces the file it
//    leads to (through any chain of links), in that file's directory;
//  - the replaced file must be a regular file that could have been written
//    in place (write permission, as the caller has it); otherwise the save
//    fails and changes nothing. The new file keeps the replaced file's
//    permission bits and, where the caller may set it, its owner. Other hard
//    links to the replaced file keep the old content (the rename gives the
//    name a new file);
//  - the data is flushed to the disk before the rename and the directory
//    entry after it; a save reports success only once both are.
//  - text is written as UTF-8 without a byte-order mark, except with
//    EEncodingOptions::ForceUnicode, which writes UTF-16 little-endian after
//    the mark FF FE. (ForceAnsi also writes UTF-8, so no character is lost.)
//    An empty text gives an empty file (ForceUnicode: just the mark).
//  - FileManager and WriteFlags are accepted for the engine's signature and
//    ignored: every save replaces the whole file (a null FileManager too).
//
// Loading (LoadFileToString, LoadFileToArray): reads the whole file. Text is
// decoded by its byte-order mark: EF BB BF UTF-8, FF FE UTF-16 little-endian,
// FE FF UTF-16 big-endian; without a mark, UTF-8. Ill-formed UTF-8 becomes
// U+FFFD (see String.h); a trailing odd byte of UTF-16 becomes U+FFFD. NUL
// characters are kept. On success Result is replaced; when the file cannot be
// opened or read (missing, a directory, an I/O error, more than 2 GiB, whose
// size an int32 count cannot hold) the call returns false
// and leaves Result untouched. VerifyFlags and ReadFlags are accepted for the
// engine's signature and ignored: the host keeps no file hashes.
#pragma once

#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "HAL/FileManager.h"

class HOST_API FFileHelper
{
public:
	enum class EEncodingOptions
	{
		AutoDetect,
		ForceAnsi,
		ForceUnicode,
		ForceUTF8,
		ForceUTF8WithoutBOM,
	};

	enum class EHashOptions
	{
		None = 0,
		EnableVerify = 1 << 0,
		ErrorMissingHash = 1 << 1,
	};

	static bool SaveStringToFile(const FString& String, const TCHAR* Filename,
	                             EEncodingOptions EncodingOptions = EEncodingOptions::AutoDetect,
	                             IFileManager* FileManager = &IFileManager::Get(), uint32 WriteFlags = 0);
	static bool SaveArrayToFile(const TArray<uint8>& Array, const TCHAR* Filename,
	                            IFileManager* FileManager = &IFileManager::Get(), uint32 WriteFlags = 0);
	static bool LoadFileToString(FString& Result, const TCHAR* Filename, EHashOptions VerifyFlags = EHashOptions::None,
	                             uint32 ReadFlags = 0);
	static bool LoadFileToArray(TArray<uint8>& Result, const TCHAR* Filename, uint32 Flags = 0);
};
