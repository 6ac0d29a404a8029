// Whole-file reads and writes of text and bytes.
//
// Saving (SaveStringToFile, SaveArrayToFile), as the engine's file writer
// does it:
//  - missing parent directories of Filename are created first;
//  - the file is opened for writing in place (through any symbolic links),
//    truncated and written; it keeps its permission bits and owner. A save
//    that fails before the file opens changes nothing; one that fails part
//    way (a full disk, a size limit) leaves the part written. Code that must
//    never leave a partial file writes a file beside the target and moves it
//    over the target (IPlatformFile::MoveFile);
//  - text is written as the engine chooses: AutoDetect writes text of 7-bit
//    characters one byte each and any other text as UTF-16 little-endian
//    after the mark FF FE (as ForceUnicode always does); ForceUTF8 writes
//    UTF-8 after the mark EF BB BF, ForceUTF8WithoutBOM UTF-8 alone;
//    ForceAnsi one byte a character, '?' for one above 0x7F. An empty text
//    gives an empty file (no mark).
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
