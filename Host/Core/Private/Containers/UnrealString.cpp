#include "Containers/UnrealString.h"

#include "Containers/StringConv.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

[[noreturn]] void HostDetail::CheckFailed(const char* Expr, const char* File, int Line, const char* Message)
{
	std::fprintf(stderr, "Assertion failed: %s at %s:%d%s%s\n", Expr, File, Line, Message ? ": " : "",
	             Message ? Message : "");
	std::fflush(stderr);
	std::abort();
}

[[noreturn]] void HostDetail::CheckFailed(const char* Expr, const char* File, int Line, const char16_t* Message)
{
	CheckFailed(Expr, File, Line, Message ? TCHAR_TO_UTF8(Message) : nullptr);
}

FString::FString(const ANSICHAR* Utf8)
{
	if (Utf8)
		StringConv::AppendUtf8(Data, Utf8, std::strlen(Utf8));
}

FString::FString(const UTF8CHAR* Utf8) : FString(reinterpret_cast<const ANSICHAR*>(Utf8)) {}

FString::FString(int32 InCount, const ANSICHAR* InSrc)
{
	if (InSrc && InCount > 0)
		StringConv::AppendUtf8(Data, InSrc, size_t(InCount));
}

FString::FString(int32 InCount, const UTF8CHAR* InSrc) : FString(InCount, reinterpret_cast<const ANSICHAR*>(InSrc)) {}

FString FString::FromUtf8(const char* Utf8, size_t NumBytes)
{
	FString S;
	StringConv::AppendUtf8(S.Data, Utf8, NumBytes);
	return S;
}

std::string FString::ToUtf8() const
{
	std::string Out;
	StringConv::AppendUtf16(Out, Data.data(), Data.size());
	return Out;
}

FString& FString::AppendInt(int64 Value)
{
	char Buf[32];
	const int N = std::snprintf(Buf, sizeof Buf, "%" PRId64, Value);
	for (int I = 0; I < N; ++I)
		Data.push_back(char16_t(Buf[I]));
	return *this;
}

int32 FString::Compare(const FString& Other, ESearchCase::Type Case) const
{
	if (Case == ESearchCase::CaseSensitive)
		return Data < Other.Data ? -1 : (Data == Other.Data ? 0 : 1);
	const size_t N = std::min(Data.size(), Other.Data.size());
	for (size_t I = 0; I < N; ++I)
	{
		const TCHAR A = StringConv::ToLowerAscii(Data[I]);
		const TCHAR B = StringConv::ToLowerAscii(Other.Data[I]);
		if (A != B)
			return A < B ? -1 : 1;
	}
	return Data.size() < Other.Data.size() ? -1 : (Data.size() == Other.Data.size() ? 0 : 1);
}

bool FString::Equals(const FString& Other, ESearchCase::Type Case) const
{
	if (Data.size() != Other.Data.size())
		return false;
	return Case == ESearchCase::CaseSensitive ? Data == Other.Data : Compare(Other, Case) == 0;
}

namespace
{
bool RangeEquals(const char16_t* A, const char16_t* B, size_t N, ESearchCase::Type Case)
{
	if (Case == ESearchCase::CaseSensitive)
		return std::char_traits<char16_t>::compare(A, B, N) == 0;
	for (size_t I = 0; I < N; ++I)
		if (StringConv::ToLowerAscii(A[I]) != StringConv::ToLowerAscii(B[I]))
			return false;
	return true;
}

bool IsWhitespace(TCHAR C)
{
	return C == u' ' || C == u'\t' || C == u'\n' || C == u'\r' || C == u'\v' || C == u'\f' || C == 0x85 || C == 0xA0 ||
	       C == 0x1680 || (C >= 0x2000 && C <= 0x200A) || C == 0x2028 || C == 0x2029 || C == 0x202F || C == 0x205F ||
	       C == 0x3000;
}
} // namespace

bool FString::StartsWith(const FString& Prefix, ESearchCase::Type Case) const
{
	return Prefix.Data.size() <= Data.size() && RangeEquals(Data.data(), Prefix.Data.data(), Prefix.Data.size(), Case);
}

bool FString::EndsWith(const FString& Suffix, ESearchCase::Type Case) const
{
	return Suffix.Data.size() <= Data.size() &&
	       RangeEquals(Data.data() + Data.size() - Suffix.Data.size(), Suffix.Data.data(), Suffix.Data.size(), Case);
}

int32 FString::Find(const FString& Sub, ESearchCase::Type Case, ESearchDir::Type Dir, int32 StartPosition) const
{
	const size_t N = Sub.Data.size();
	if (N > Data.size())
		return INDEX_NONE;
	if (Dir == ESearchDir::FromStart)
	{
		size_t From = StartPosition == INDEX_NONE ? 0 : size_t(std::max(StartPosition, 0));
		for (size_t I = From; I + N <= Data.size(); ++I)
			if (RangeEquals(Data.data() + I, Sub.Data.data(), N, Case))
				return int32(I);
		return INDEX_NONE;
	}
	int64 From = int64(Data.size() - N);
	if (StartPosition != INDEX_NONE)
		From = std::min<int64>(From, int64(StartPosition) - int64(N));
	for (int64 I = From; I >= 0; --I)
		if (RangeEquals(Data.data() + I, Sub.Data.data(), N, Case))
			return int32(I);
	return INDEX_NONE;
}

bool FString::FindChar(TCHAR C, int32& OutIndex) const
{
	const size_t P = Data.find(C);
	OutIndex = P == std::u16string::npos ? INDEX_NONE : int32(P);
	return OutIndex != INDEX_NONE;
}

bool FString::FindLastChar(TCHAR C, int32& OutIndex) const
{
	const size_t P = Data.rfind(C);
	OutIndex = P == std::u16string::npos ? INDEX_NONE : int32(P);
	return OutIndex != INDEX_NONE;
}

FString FString::Left(int32 Count) const
{
	Count = std::clamp(Count, 0, Len());
	return FString(Data.substr(0, size_t(Count)));
}

FString FString::Right(int32 Count) const
{
	Count = std::clamp(Count, 0, Len());
	return FString(Data.substr(Data.size() - size_t(Count)));
}

FString FString::Mid(int32 Start, int32 Count) const
{
	if (Start < 0)
	{
		Count = Count + Start < 0 ? 0 : Count + Start;
		Start = 0;
	}
	if (Start >= Len() || Count <= 0)
		return FString();
	return FString(Data.substr(size_t(Start), size_t(std::min(Count, Len() - Start))));
}

FString FString::TrimStart() const
{
	size_t I = 0;
	while (I < Data.size() && IsWhitespace(Data[I]))
		++I;
	return FString(Data.substr(I));
}

FString FString::TrimEnd() const
{
	size_t N = Data.size();
	while (N > 0 && IsWhitespace(Data[N - 1]))
		--N;
	return FString(Data.substr(0, N));
}

FString FString::TrimStartAndEnd() const
{
	return TrimStart().TrimEnd();
}

FString FString::ToUpper() const
{
	FString R(*this);
	for (auto& C : R.Data)
		C = StringConv::ToUpperAscii(C);
	return R;
}

FString FString::ToLower() const
{
	FString R(*this);
	for (auto& C : R.Data)
		C = StringConv::ToLowerAscii(C);
	return R;
}

FString FString::Replace(const TCHAR* FromChars, const TCHAR* ToChars, ESearchCase::Type Case) const
{
	const FString From(FromChars);
	const FString To(ToChars);
	if (From.IsEmpty())
		return *this;
	FString R;
	int32 Pos = 0;
	for (;;)
	{
		const int32 Hit = Find(From, Case, ESearchDir::FromStart, Pos);
		if (Hit == INDEX_NONE)
			break;
		R.Append(**this + Pos, Hit - Pos);
		R += To;
		Pos = Hit + From.Len();
	}
	R.Append(**this + Pos, Len() - Pos);
	return R;
}

FString FString::SanitizeFloat(double Value, int32 MinFractionalDigits)
{
	char Buf[512];
	std::snprintf(Buf, sizeof Buf, "%f", Value);
	std::string S(Buf);
	const size_t Dot = S.find('.');
	if (Dot != std::string::npos)
	{
		size_t End = S.size();
		const size_t MinEnd = Dot + 1 + size_t(std::max(MinFractionalDigits, 0));
		while (End > MinEnd && S[End - 1] == '0')
			--End;
		if (End == Dot + 1)
			--End; // no fractional digits wanted: drop the point too
		S.resize(End);
	}
	return FString(S.c_str());
}

uint32 GetTypeHash(const FString& S)
{
	// FNV-1a over ASCII-folded code units.
	uint32 H = 2166136261u;
	for (TCHAR C : S.View())
	{
		const TCHAR L = StringConv::ToLowerAscii(C);
		H = (H ^ uint32(L & 0xFF)) * 16777619u;
		H = (H ^ uint32(L >> 8)) * 16777619u;
	}
	return H;
}

std::ostream& operator<<(std::ostream& Out, const FString& S)
{
	return Out << S.ToUtf8();
}

void FormatDetail::FormatError(const char* Reason)
{
	HostDetail::CheckFailed("the format matches its arguments", __FILE__, __LINE__, Reason);
}

FString FormatDetail::FormatChecked(const TCHAR* Fmt, const FArg* Args, size_t NumArgs)
{
	EArgKind Kinds[64];
	check(NumArgs < 64);
	for (size_t I = 0; I < NumArgs; ++I)
		Kinds[I] = Args[I].Kind;
	Kinds[NumArgs] = EArgKind::Invalid;
	CheckFormatKinds(Fmt, Kinds, NumArgs);
	return Format(Fmt, Args, NumArgs);
}

FString FormatDetail::Format(const TCHAR* Fmt, const FArg* Args, size_t NumArgs)
{
	FString Out;
	std::u16string& D = Out.Native();
	size_t ArgIndex = 0;
	auto NextArg = [&]() -> const FArg&
	{
		static const FArg Missing;
		return ArgIndex < NumArgs ? Args[ArgIndex++] : Missing;
	};
	for (size_t Pos = 0; Fmt[Pos] != 0;)
	{
		if (Fmt[Pos] != u'%')
		{
			D.push_back(Fmt[Pos++]);
			continue;
		}
		const size_t SpecStart = Pos;
		++Pos;
		FSpec Spec;
		if (!ParseSpec(Fmt, Pos, Spec))
		{
			D.push_back(u'%');
			continue;
		}
		// Rebuild a narrow C specification without length modifiers and star.
		std::string CSpec = "%";
		int Width = -1, Precision = -1;
		if (Spec.StarWidth)
			Width = int(NextArg().I);
		if (Spec.StarPrecision)
			Precision = int(NextArg().I);
		for (size_t I = SpecStart + 1; I < Pos - 1; ++I)
		{
			const TCHAR C = Fmt[I];
			if (C == u'l' || C == u'h' || C == u'z' || C == u'j' || C == u'L')
				continue;
			if (C == u'*')
			{
				const int V = (I > SpecStart + 1 && Fmt[I - 1] == u'.') ? Precision : Width;
				CSpec += std::to_string(V);
				continue;
			}
			CSpec.push_back(char(C));
		}
		CSpec.push_back(Spec.Conversion);
		const FArg& A = NextArg();
		char Buf[512];
		int N = 0;
		switch (Spec.Conversion)
		{
		case 's':
		{
			// Width and precision in code units, as the engine pads TCHAR strings.
			std::u16string_view Str(A.Str ? A.Str : u"", size_t(A.StrLen));
			int W = 0, P = -1;
			bool LeftAlign = false;
			{
				size_t I = 1;
				while (I < CSpec.size() &&
				       (CSpec[I] == '-' || CSpec[I] == '+' || CSpec[I] == ' ' || CSpec[I] == '#' || CSpec[I] == '0'))
					LeftAlign |= CSpec[I++] == '-';
				while (I < CSpec.size() && CSpec[I] >= '0' && CSpec[I] <= '9')
					W = W * 10 + (CSpec[I++] - '0');
				if (I < CSpec.size() && CSpec[I] == '.')
				{
					P = 0;
					++I;
					while (I < CSpec.size() && CSpec[I] >= '0' && CSpec[I] <= '9')
						P = P * 10 + (CSpec[I++] - '0');
				}
			}
			if (P >= 0 && size_t(P) < Str.size())
				Str = Str.substr(0, size_t(P));
			const size_t Pad = size_t(W) > Str.size() ? size_t(W) - Str.size() : 0;
			if (!LeftAlign)
				D.append(Pad, u' ');
			D.append(Str);
			if (LeftAlign)
				D.append(Pad, u' ');
			continue;
		}
		case 'c':
			if (A.Kind == EArgKind::Char || A.U >= 0x80)
			{
				D.push_back(char16_t(A.U));
				continue;
			}
			N = std::snprintf(Buf, sizeof Buf, CSpec.c_str(), int(A.I));
			break;
		case 'p':
			N = std::snprintf(Buf, sizeof Buf, CSpec.c_str(), A.P);
			break;
		case 'd':
		case 'i':
		{
			CSpec.insert(CSpec.size() - 1, "ll");
			long long V = A.Signed ? (long long)A.I : (long long)A.U;
			if (Spec.LengthMod <= 0)
				V = (long long)int32(V); // %d prints a 32-bit value
			N = std::snprintf(Buf, sizeof Buf, CSpec.c_str(), V);
			break;
		}
		case 'u':
		case 'x':
		case 'X':
		case 'o':
		{
			CSpec.insert(CSpec.size() - 1, "ll");
			unsigned long long V = A.Signed ? (unsigned long long)A.I : (unsigned long long)A.U;
			if (Spec.LengthMod <= 0)
				V = (unsigned long long)uint32(V);
			N = std::snprintf(Buf, sizeof Buf, CSpec.c_str(), V);
			break;
		}
		default:
			N = std::snprintf(Buf, sizeof Buf, CSpec.c_str(), A.F);
			break;
		}
		if (N > 0)
		{
			const size_t Count = std::min(size_t(N), sizeof Buf - 1);
			for (size_t I = 0; I < Count; ++I)
				D.push_back(char16_t(static_cast<unsigned char>(Buf[I])));
		}
	}
	return Out;
}
