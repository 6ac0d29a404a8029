#include "Containers/UnrealString.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

[[noreturn]] void HostDetail::CheckFailed(const char* Expr, const char* File, int Line, const char* Message)
{
	std::fprintf(stderr, "Assertion failed: %s at %s:%d%s%s\n", Expr, File, Line, Message ? ": " : "",
				 Message ? Message : "");
	std::fflush(stderr);
	std::abort();
}

namespace
{
constexpr char16_t ReplacementChar = 0xFFFD;

// Widens Count ASCII bytes (already known to be ASCII) into Dst.
inline void WidenAscii(char16_t* Dst, const unsigned char* Src, size_t Count)
{
	size_t I = 0;
#if defined(__SSE2__)
	const __m128i Zero = _mm_setzero_si128();
	for (; I + 16 <= Count; I += 16)
	{
		const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + I));
		_mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + I), _mm_unpacklo_epi8(Bytes, Zero));
		_mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + I + 8), _mm_unpackhi_epi8(Bytes, Zero));
	}
#endif
	for (; I < Count; ++I)
		Dst[I] = char16_t(Src[I]);
}

// Length of the ASCII run at the start of [Src, Src+Count).
inline size_t AsciiPrefix(const unsigned char* Src, size_t Count)
{
	size_t I = 0;
#if defined(__SSE2__)
	for (; I + 16 <= Count; I += 16)
	{
		const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + I));
		const int Mask = _mm_movemask_epi8(Bytes);
		if (Mask != 0)
			return I + size_t(__builtin_ctz(unsigned(Mask)));
	}
#endif
	while (I < Count && Src[I] < 0x80)
		++I;
	return I;
}

// Length of the run of code units below 0x80 at the start of [Src, Src+Count).
inline size_t AsciiPrefix16(const char16_t* Src, size_t Count)
{
	size_t I = 0;
#if defined(__SSE2__)
	const __m128i High = _mm_set1_epi16(int16_t(0xFF80));
	for (; I + 8 <= Count; I += 8)
	{
		const __m128i Units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + I));
		const __m128i NonAscii = _mm_and_si128(Units, High);
		const int Mask = _mm_movemask_epi8(_mm_cmpeq_epi16(NonAscii, _mm_setzero_si128()));
		if (Mask != 0xFFFF)
			return I + size_t(__builtin_ctz(unsigned(~Mask & 0xFFFF))) / 2;
	}
#endif
	while (I < Count && Src[I] < 0x80)
		++I;
	return I;
}

inline void NarrowAscii(char* Dst, const char16_t* Src, size_t Count)
{
	size_t I = 0;
#if defined(__SSE2__)
	for (; I + 16 <= Count; I += 16)
	{
		const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + I));
		const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + I + 8));
		_mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + I), _mm_packus_epi16(A, B));
	}
#endif
	for (; I < Count; ++I)
		Dst[I] = char(Src[I]);
}
} // namespace

void StringConv::AppendUtf8(std::u16string& Out, const char* Utf8, size_t NumBytes)
{
	const auto* S = reinterpret_cast<const unsigned char*>(Utf8);
	const size_t Start = Out.size();
	// Never more code units than bytes.
	Out.resize(Start + NumBytes);
	char16_t* D = Out.data() + Start;
	size_t I = 0;
	while (I < NumBytes)
	{
		const size_t Run = AsciiPrefix(S + I, NumBytes - I);
		if (Run)
		{
			WidenAscii(D, S + I, Run);
			D += Run;
			I += Run;
			if (I >= NumBytes)
				break;
		}
		const unsigned char B0 = S[I];
		uint32 CodePoint = 0;
		size_t Need = 0;
		unsigned char Lo = 0x80, Hi = 0xBF;
		if (B0 >= 0xC2 && B0 <= 0xDF)
		{
			Need = 1;
			CodePoint = B0 & 0x1F;
		}
		else if (B0 >= 0xE0 && B0 <= 0xEF)
		{
			Need = 2;
			CodePoint = B0 & 0x0F;
			if (B0 == 0xE0)
				Lo = 0xA0;
			else if (B0 == 0xED)
				Hi = 0x9F;
		}
		else if (B0 >= 0xF0 && B0 <= 0xF4)
		{
			Need = 3;
			CodePoint = B0 & 0x07;
			if (B0 == 0xF0)
				Lo = 0x90;
			else if (B0 == 0xF4)
				Hi = 0x8F;
		}
		else
		{
			*D++ = ReplacementChar;
			++I;
			continue;
		}
		// Consume continuation bytes; a bad one ends the maximal subpart.
		size_t J = 1;
		bool Ok = true;
		for (; J <= Need; ++J)
		{
			if (I + J >= NumBytes)
			{
				Ok = false;
				break;
			}
			const unsigned char B = S[I + J];
			const unsigned char L = (J == 1) ? Lo : 0x80;
			const unsigned char H = (J == 1) ? Hi : 0xBF;
			if (B < L || B > H)
			{
				Ok = false;
				break;
			}
			CodePoint = (CodePoint << 6) | (B & 0x3F);
		}
		if (!Ok)
		{
			*D++ = ReplacementChar;
			I += J;
			continue;
		}
		I += Need + 1;
		if (CodePoint >= 0x10000)
		{
			// A four-byte sequence needs two code units, four bytes gave room.
			CodePoint -= 0x10000;
			*D++ = char16_t(0xD800 + (CodePoint >> 10));
			*D++ = char16_t(0xDC00 + (CodePoint & 0x3FF));
		}
		else
			*D++ = char16_t(CodePoint);
	}
	Out.resize(size_t(D - Out.data()));
}

size_t StringConv::Utf8Length(const char16_t* Chars, size_t NumChars)
{
	size_t Bytes = 0;
	for (size_t I = 0; I < NumChars; ++I)
	{
		const char16_t C = Chars[I];
		if (C < 0x80)
			Bytes += 1;
		else if (C < 0x800)
			Bytes += 2;
		else if (C >= 0xD800 && C <= 0xDBFF && I + 1 < NumChars && Chars[I + 1] >= 0xDC00 && Chars[I + 1] <= 0xDFFF)
		{
			Bytes += 4;
			++I;
		}
		else
			Bytes += 3;
	}
	return Bytes;
}

void StringConv::AppendUtf16(std::string& Out, const char16_t* Chars, size_t NumChars)
{
	const size_t Start = Out.size();
	// At most three bytes per code unit (a pair of units gives four bytes).
	Out.resize(Start + NumChars * 3);
	char* D = Out.data() + Start;
	size_t I = 0;
	while (I < NumChars)
	{
		const size_t Run = AsciiPrefix16(Chars + I, NumChars - I);
		if (Run)
		{
			NarrowAscii(D, Chars + I, Run);
			D += Run;
			I += Run;
			if (I >= NumChars)
				break;
		}
		uint32 C = Chars[I++];
		if (C >= 0xD800 && C <= 0xDFFF)
		{
			if (C <= 0xDBFF && I < NumChars && Chars[I] >= 0xDC00 && Chars[I] <= 0xDFFF)
				C = 0x10000 + ((C - 0xD800) << 10) + (uint32(Chars[I++]) - 0xDC00);
			else
				C = ReplacementChar;
		}
		if (C < 0x800)
		{
			*D++ = char(0xC0 | (C >> 6));
			*D++ = char(0x80 | (C & 0x3F));
		}
		else if (C < 0x10000)
		{
			*D++ = char(0xE0 | (C >> 12));
			*D++ = char(0x80 | ((C >> 6) & 0x3F));
			*D++ = char(0x80 | (C & 0x3F));
		}
		else
		{
			*D++ = char(0xF0 | (C >> 18));
			*D++ = char(0x80 | ((C >> 12) & 0x3F));
			*D++ = char(0x80 | ((C >> 6) & 0x3F));
			*D++ = char(0x80 | (C & 0x3F));
		}
	}
	Out.resize(size_t(D - Out.data()));
}

bool StringConv::IsAscii(const char* Bytes, size_t NumBytes)
{
	return AsciiPrefix(reinterpret_cast<const unsigned char*>(Bytes), NumBytes) == NumBytes;
}

FString::FString(const char* Utf8)
{
	if (Utf8)
		StringConv::AppendUtf8(Data, Utf8, std::strlen(Utf8));
}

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

int32 FString::Compare(const FString& Other, ESearchCase Case) const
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

bool FString::Equals(const FString& Other, ESearchCase Case) const
{
	if (Data.size() != Other.Data.size())
		return false;
	return Case == ESearchCase::CaseSensitive ? Data == Other.Data : Compare(Other, Case) == 0;
}

namespace
{
bool RangeEquals(const char16_t* A, const char16_t* B, size_t N, ESearchCase Case)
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
	return C == u' ' || C == u'\t' || C == u'\n' || C == u'\r' || C == u'\v' || C == u'\f' || C == 0x85 ||
		   C == 0xA0 || C == 0x1680 || (C >= 0x2000 && C <= 0x200A) || C == 0x2028 || C == 0x2029 || C == 0x202F ||
		   C == 0x205F || C == 0x3000;
}
} // namespace

bool FString::StartsWith(const FString& Prefix, ESearchCase Case) const
{
	return Prefix.Data.size() <= Data.size() && RangeEquals(Data.data(), Prefix.Data.data(), Prefix.Data.size(), Case);
}

bool FString::EndsWith(const FString& Suffix, ESearchCase Case) const
{
	return Suffix.Data.size() <= Data.size() &&
		   RangeEquals(Data.data() + Data.size() - Suffix.Data.size(), Suffix.Data.data(), Suffix.Data.size(), Case);
}

int32 FString::Find(const FString& Sub, ESearchCase Case, ESearchDir Dir, int32 StartPosition) const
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

FString FString::TrimStartAndEnd() const { return TrimStart().TrimEnd(); }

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

FString FString::Replace(const FString& From, const FString& To, ESearchCase Case) const
{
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

std::ostream& operator<<(std::ostream& Out, const FString& S) { return Out << S.ToUtf8(); }

FTCHARToUTF8::FTCHARToUTF8(const TCHAR* Chars)
{
	if (Chars)
		StringConv::AppendUtf16(Bytes, Chars, std::char_traits<char16_t>::length(Chars));
}

FTCHARToUTF8::FTCHARToUTF8(const TCHAR* Chars, int32 Count)
{
	if (Chars && Count > 0)
		StringConv::AppendUtf16(Bytes, Chars, size_t(Count));
}

FUTF8ToTCHAR::FUTF8ToTCHAR(const char* Utf8)
{
	if (Utf8)
		StringConv::AppendUtf8(Chars, Utf8, std::strlen(Utf8));
}

FUTF8ToTCHAR::FUTF8ToTCHAR(const char* Utf8, int32 NumBytes)
{
	if (Utf8 && NumBytes > 0)
		StringConv::AppendUtf8(Chars, Utf8, size_t(NumBytes));
}

FString FormatDetail::Format(const TCHAR* Fmt, const FArg* Args, size_t NumArgs)
{
	FString Out;
	std::u16string& D = Out.Native();
	size_t ArgIndex = 0;
	auto NextArg = [&]() -> const FArg& {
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
				while (I < CSpec.size() && (CSpec[I] == '-' || CSpec[I] == '+' || CSpec[I] == ' ' || CSpec[I] == '#' ||
											CSpec[I] == '0'))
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
