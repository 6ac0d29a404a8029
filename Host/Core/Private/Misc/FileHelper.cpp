#include "Misc/FileHelper.h"

#include "Containers/StringConv.h"
#include "GenericPlatform/GenericPlatformFile.h"
#include "HAL/PlatformFileManager.h"

#include <atomic>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string NativeName(const TCHAR* Name)
{
	std::string Out = FTCHARToUTF8(Name).Get();
	for (char& C : Out)
		if (C == '\\')
			C = '/';
	return Out;
}

bool WriteAll(int Fd, const uint8* Data, size_t Size)
{
	while (Size > 0)
	{
		const ssize_t N = ::write(Fd, Data, Size);
		if (N < 0 && errno == EINTR)
			continue;
		if (N <= 0)
			return false;
		Data += N;
		Size -= size_t(N);
	}
	return true;
}

// Writes Size bytes to Filename in place, as the engine's file writer does:
// missing parent directories are made, the file is opened for writing
// (through any links), truncated and written. A failure part way leaves what
// was written so far.
bool SaveBytesInPlace(const uint8* Data, size_t Size, const TCHAR* Filename)
{
	if (!Filename || !*Filename)
		return false;
	const std::string Target = NativeName(Filename);
	const size_t Slash = Target.rfind('/');
	const std::string Dir = Slash == std::string::npos ? std::string() : Target.substr(0, Slash + 1);
	if (Slash + 1 == Target.size())
		return false;
	if (!Dir.empty() && !FPlatformFileManager::Get().GetPlatformFile().CreateDirectoryTree(*FString::FromUtf8(Dir)))
		return false;
	const int Fd = ::open(Target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
	if (Fd < 0)
		return false;
	bool bOk = WriteAll(Fd, Data, Size);
	bOk = (::close(Fd) == 0) && bOk;
	return bOk;
}

// Reads the whole file; false when it cannot be opened or read.
bool ReadAll(const TCHAR* Filename, std::string& Out)
{
	if (!Filename || !*Filename)
		return false;
	const std::string Path = NativeName(Filename);
	int Fd;
	do
		Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
	while (Fd < 0 && errno == EINTR);
	if (Fd < 0)
		return false;
	struct stat St;
	if (::fstat(Fd, &St) != 0 || S_ISDIR(St.st_mode))
	{
		::close(Fd);
		return false;
	}
	std::string Bytes;
	Bytes.reserve(St.st_size > 0 ? size_t(St.st_size) : 0);
	char Buffer[65536];
	for (;;)
	{
		const ssize_t N = ::read(Fd, Buffer, sizeof(Buffer));
		if (N < 0 && errno == EINTR)
			continue;
		if (N < 0)
		{
			::close(Fd);
			return false;
		}
		if (N == 0)
			break;
		Bytes.append(Buffer, size_t(N));
		if (Bytes.size() > size_t(0x7fffffff))
		{
			::close(Fd);
			return false;
		}
	}
	::close(Fd);
	Out = std::move(Bytes);
	return true;
}

void AppendUtf16(std::u16string& Out, const std::string& Bytes, size_t Start, bool bBigEndian)
{
	Out.reserve((Bytes.size() - Start) / 2 + 1);
	size_t I = Start;
	for (; I + 1 < Bytes.size(); I += 2)
	{
		const uint8 A = uint8(Bytes[I]);
		const uint8 B = uint8(Bytes[I + 1]);
		Out.push_back(bBigEndian ? char16_t((A << 8) | B) : char16_t((B << 8) | A));
	}
	if (I < Bytes.size())
		Out.push_back(u'\xFFFD');
}
} // namespace

bool FFileHelper::SaveStringToFile(const FString& String, const TCHAR* Filename, EEncodingOptions EncodingOptions,
                                   IFileManager* /*FileManager*/, uint32 /*WriteFlags*/)
{
	// The engine's choice: UTF-16 little-endian after its mark for
	// ForceUnicode, and for AutoDetect when a character lies above 0x7F; UTF-8
	// with or without its mark for the two ForceUTF8 options; otherwise one
	// byte a character, '?' for what does not fit in 7 bits.
	std::string Bytes;
	bool bPureAnsi = true;
	for (const TCHAR C : String.View())
		bPureAnsi = bPureAnsi && C <= 0x7F;
	if (String.IsEmpty())
		;
	else if (EncodingOptions == EEncodingOptions::ForceUTF8)
		Bytes = "\xEF\xBB\xBF" + String.ToUtf8();
	else if (EncodingOptions == EEncodingOptions::ForceUTF8WithoutBOM)
		Bytes = String.ToUtf8();
	else if (EncodingOptions == EEncodingOptions::ForceUnicode ||
	         (EncodingOptions == EEncodingOptions::AutoDetect && !bPureAnsi))
	{
		Bytes.reserve(2 + size_t(String.Len()) * 2);
		Bytes += "\xFF\xFE";
		for (const TCHAR C : String.View())
		{
			Bytes.push_back(char(C & 0xFF));
			Bytes.push_back(char(C >> 8));
		}
	}
	else
		for (const TCHAR C : String.View())
			Bytes.push_back(C <= 0x7F ? char(C) : '?');
	return SaveBytesInPlace(reinterpret_cast<const uint8*>(Bytes.data()), Bytes.size(), Filename);
}

bool FFileHelper::SaveArrayToFile(const TArray<uint8>& Array, const TCHAR* Filename, IFileManager* /*FileManager*/,
                                  uint32 /*WriteFlags*/)
{
	return SaveBytesInPlace(Array.GetData(), size_t(Array.Num()), Filename);
}

bool FFileHelper::LoadFileToString(FString& Result, const TCHAR* Filename, EHashOptions /*VerifyFlags*/,
                                   uint32 /*ReadFlags*/)
{
	std::string Bytes;
	if (!ReadAll(Filename, Bytes))
		return false;
	std::u16string Text;
	const auto StartsWith = [&](const char* Mark, size_t N)
	{ return Bytes.size() >= N && Bytes.compare(0, N, Mark) == 0; };
	if (StartsWith("\xFF\xFE", 2))
		AppendUtf16(Text, Bytes, 2, false);
	else if (StartsWith("\xFE\xFF", 2))
		AppendUtf16(Text, Bytes, 2, true);
	else
	{
		const size_t Skip = StartsWith("\xEF\xBB\xBF", 3) ? 3 : 0;
		StringConv::AppendUtf8(Text, Bytes.data() + Skip, Bytes.size() - Skip);
	}
	Result = FString(std::move(Text));
	return true;
}

bool FFileHelper::LoadFileToArray(TArray<uint8>& Result, const TCHAR* Filename, uint32 /*Flags*/)
{
	std::string Bytes;
	if (!ReadAll(Filename, Bytes))
		return false;
	Result = TArray<uint8>(reinterpret_cast<const uint8*>(Bytes.data()), int32(Bytes.size()));
	return true;
}
