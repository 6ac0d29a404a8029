#include "KelMotionParse.h"

#include "Containers/Map.h"
#include "KelBodyData.h"
#include "KelDM_CoordinateTools.h"
#include "KelDM_TextLimits.h"
#include "KelFaceData.h"
#include "KelHuman_Skeleton.h"

#include <simdjson.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
namespace od = simdjson::ondemand;

// Motion documents run at 30 frames per second.
constexpr double FrameSeconds = 0.03333333333333333;
// Rotation keys this close in time are one key.
constexpr float KeyTolerance = 0.0001f;
// Squared sizes below this (1e-8 as a float) normalise to the identity.
constexpr double MinSquaredSize = double(1e-8f);
// Deepest nesting of non-empty arrays and objects the engine's reader
// accepts (an empty one may lie one level deeper: its reader counts a level
// only for a container that holds something).
constexpr int32 MaxNesting = 1023;
// Slots of the face records: the whole-motion and array forms, the stream.
constexpr int32 FaceSlots = 51;
constexpr int32 FaceStreamSlots = 52;
constexpr size_t Padding = simdjson::SIMDJSON_PADDING;

// ---------------------------------------------------------------------------
// Text: a per-thread buffer holding the document as UTF-8 with the padding
// the parser reads past the end.

struct FText
{
	const char* Data = nullptr;
	size_t Length = 0;
	// Bytes readable from Data: the text and its padding, or (a caller's
	// bytes read in pieces) the text alone.
	size_t Readable = Length + simdjson::SIMDJSON_PADDING;
};

class FTextBuffer
{
public:
	// Room for Length bytes plus padding; the content is not kept.
	char* Reserve(size_t Length)
	{
		if (Length + Padding > Capacity)
		{
			Data.reset();
			Capacity = Length + Padding;
			Data.reset(new char[Capacity]);
		}
		return Data.get();
	}
	// Room for Length bytes plus padding, keeping the first Keep bytes.
	char* Grow(size_t Keep, size_t Length)
	{
		if (Length + Padding > Capacity)
		{
			std::unique_ptr<char[]> Bigger(new char[Length + Padding]);
			std::memcpy(Bigger.get(), Data.get(), Keep);
			Data = std::move(Bigger);
			Capacity = Length + Padding;
		}
		return Data.get();
	}

private:
	std::unique_ptr<char[]> Data;
	size_t Capacity = 0;
};

FTextBuffer& ThreadText()
{
	thread_local FTextBuffer Buffer;
	return Buffer;
}

FText PadUtf8(std::string_view Utf8)
{
	if (Utf8.starts_with("\xEF\xBB\xBF"))
		Utf8.remove_prefix(3);
	char* Out = ThreadText().Reserve(Utf8.size());
	if (!Utf8.empty())
		std::memcpy(Out, Utf8.data(), Utf8.size());
	std::memset(Out + Utf8.size(), 0, Padding);
	return FText{Out, Utf8.size(), Utf8.size() + Padding};
}

// Narrows the run of code units below 0x80 at the start of Chars into Out,
// in one pass; answers its length.
size_t NarrowAsciiRun16(char* Out, const char16_t* Chars, size_t Num)
{
	size_t I = 0;
#if defined(__SSE2__)
	const __m128i High = _mm_set1_epi16(short(0xFF80));
	for (; I + 16 <= Num; I += 16)
	{
		const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Chars + I));
		const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Chars + I + 8));
		const __m128i Any = _mm_and_si128(_mm_or_si128(A, B), High);
		if (_mm_movemask_epi8(_mm_cmpeq_epi16(Any, _mm_setzero_si128())) != 0xFFFF)
			break;
		_mm_storeu_si128(reinterpret_cast<__m128i*>(Out + I), _mm_packus_epi16(A, B));
	}
#endif
	for (; I < Num && Chars[I] < 0x80; ++I)
		Out[I] = char(Chars[I]);
	return I;
}

// The engine text as UTF-8 (as the engine's reader encodes it: a lone
// surrogate becomes U+FFFD), without a leading byte order mark. The buffer
// is sized for ASCII first and grown once, to the exact length, at the
// first other character.
FText PadUtf16(const FString& Text)
{
	const char16_t* Chars = *Text;
	size_t Num = size_t(Text.Len());
	if (Num > 0 && Chars[0] == 0xFEFF)
	{
		++Chars;
		--Num;
	}
	FTextBuffer& Buffer = ThreadText();
	char* Out = Buffer.Reserve(Num);
	size_t Length = 0;
	bool bExact = false;
	size_t I = 0;
	while (I < Num)
	{
		const size_t Run = NarrowAsciiRun16(Out + Length, Chars + I, Num - I);
		Length += Run;
		I += Run;
		if (I >= Num)
			break;
		if (!bExact)
		{
			Out =
			    Buffer.Grow(Length, Length + size_t(FTCHARToUTF8_Convert::ConvertedLength(Chars + I, int32(Num - I))));
			bExact = true;
		}
		uint32 C = Chars[I++];
		if (C >= 0xD800 && C <= 0xDFFF)
		{
			if (C <= 0xDBFF && I < Num && Chars[I] >= 0xDC00 && Chars[I] <= 0xDFFF)
				C = 0x10000 + ((C - 0xD800) << 10) + (uint32(Chars[I++]) - 0xDC00);
			else
				C = 0xFFFD;
		}
		char* D = Out + Length;
		if (C < 0x800)
		{
			D[0] = char(0xC0 | (C >> 6));
			D[1] = char(0x80 | (C & 0x3F));
			Length += 2;
		}
		else if (C < 0x10000)
		{
			D[0] = char(0xE0 | (C >> 12));
			D[1] = char(0x80 | ((C >> 6) & 0x3F));
			D[2] = char(0x80 | (C & 0x3F));
			Length += 3;
		}
		else
		{
			D[0] = char(0xF0 | (C >> 18));
			D[1] = char(0x80 | ((C >> 12) & 0x3F));
			D[2] = char(0x80 | ((C >> 6) & 0x3F));
			D[3] = char(0x80 | (C & 0x3F));
			Length += 4;
		}
	}
	std::memset(Out + Length, 0, Padding);
	return FText{Out, Length, Length + Padding};
}

// ---------------------------------------------------------------------------
// Reading values with the engine's object-model semantics. Every function
// returns false when the text is malformed; the caller then stops and
// refuses the document. Depth counts the arrays and objects around a value.

inline char FoldAscii(char C)
{
	return (C >= 'A' && C <= 'Z') ? char(C + 32) : C;
}

// Key equals Lower (a lower-case literal), ASCII letters compared ignoring case.
inline bool KeyIs(std::string_view Key, std::string_view Lower)
{
	if (Key.size() != Lower.size())
		return false;
	for (size_t I = 0; I < Key.size(); ++I)
		if (FoldAscii(Key[I]) != Lower[I])
			return false;
	return true;
}

// The field's name, unescaped. Names without a backslash are used in place
// (the parser's first stage has checked their bytes).
inline bool ReadKey(od::field& Field, std::string_view& Out)
{
	const char* Raw = Field.key().raw();
	const char* P = Raw;
	while (*P != '"' && *P != '\\')
		++P;
	if (*P == '"')
	{
		Out = std::string_view(Raw, size_t(P - Raw));
		return true;
	}
	return Field.unescaped_key().get(Out) == simdjson::SUCCESS;
}

bool SkipValue(od::value& Value, int32 Depth);

// The engine's reader turns integers of more than 19 digits into the
// nearest double (the vectorised parser alone refuses them).
bool IsLongInteger(std::string_view Token)
{
	size_t I = (!Token.empty() && Token[0] == '-') ? 1 : 0;
	const size_t Digits = I;
	while (I < Token.size() && Token[I] >= '0' && Token[I] <= '9')
		++I;
	return I == Token.size() && I - Digits > 19;
}

// The number token read as the engine's reader reads it in a document: by
// the vectorised parser's document form, with long integers widened. The
// slow path, for numbers the fast form leaves.
bool ReadNumberAsDocument(std::string_view Token, double& Out)
{
	while (!Token.empty() &&
	       (Token.back() == ' ' || Token.back() == '\t' || Token.back() == '\n' || Token.back() == '\r'))
		Token.remove_suffix(1);
	thread_local simdjson::dom::parser Parser;
	std::string Padded(Token);
	if (IsLongInteger(Token))
		Padded += ".0";
	const size_t Length = Padded.size();
	Padded.resize(Length + Padding, '\0');
	simdjson::dom::element Element;
	if (Parser.parse(Padded.data(), Length, false).get(Element) != simdjson::SUCCESS)
		return false;
	switch (Element.type())
	{
	case simdjson::dom::element_type::INT64:
		Out = double(Element.get_int64().value_unsafe());
		return true;
	case simdjson::dom::element_type::UINT64:
		Out = double(Element.get_uint64().value_unsafe());
		return true;
	case simdjson::dom::element_type::DOUBLE:
		Out = Element.get_double().value_unsafe();
		return true;
	default:
		return false;
	}
}

inline bool IsDigit(char C)
{
	return uint8(C - '0') < 10;
}

inline uint64 Load8(const char* P)
{
	uint64 V;
	std::memcpy(&V, P, sizeof(V));
	return V;
}

inline uint32 ParseEightDigits(uint64 V)
{
	V = (V & 0x0F0F0F0F0F0F0F0Full) * 2561 >> 8;
	V = (V & 0x00FF00FF00FF00FFull) * 6553601 >> 16;
	return uint32((V & 0x0000FFFF0000FFFFull) * 42949672960001ull >> 32);
}

// How many of the eight text bytes in V (the first in the lowest byte) are
// digits before the first byte that is not: 0 to 8, without a branch per
// byte.
inline uint32 DigitRun(uint64 V)
{
	const uint64 X = V ^ 0x3030303030303030ull;
	const uint64 NotDigit = (((X & 0x7F7F7F7F7F7F7F7Full) + 0x7676767676767676ull) | X) & 0x8080808080808080ull;
	return NotDigit ? uint32(std::countr_zero(NotDigit)) >> 3 : 8;
}

// The value of the first Num (1 to 8) digits of V: the others are shifted
// out, and the zero bytes shifted in read as leading zeros.
inline uint32 ParseDigits(uint64 V, uint32 Num)
{
	return ParseEightDigits(V << (64 - 8 * Num));
}

constexpr uint64 PowersOfTen[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The common numbers (at most 19 digits, a short exponent, followed by a
// separator) read as the engine's reader reads them: integers of up to 18
// digits as integers, others through the same correctly rounded conversion
// of digits and power of ten. False when the slow form must decide. Reads
// at most 64 bytes from P (up to 8 bytes past a digit), which the padding
// allows. Digits are taken eight bytes at a time.
bool FastNumberChunked(const char* P, double& Out, const char** EndOut)
{
	const bool bNegative = *P == '-';
	P += bNegative;
	const char* const Start = P;
	uint64 V = Load8(P);
	uint32 Run = DigitRun(V);
	if (Run == 0)
		return false;
	if (*P == '0' && Run > 1)
		return false;
	uint64 Digits = 0;
	if (Run < 8)
	{
		Digits = ParseDigits(V, Run);
		P += Run;
	}
	else
		while (IsDigit(*P))
		{
			// More than 19 digits are never read here.
			if (P - Start >= 19)
				return false;
			Digits = Digits * 10 + uint64(*P++ - '0');
		}
	int64 Exponent = 0;
	bool bInteger = true;
	int64 NumDigits = P - Start;
	if (*P == '.')
	{
		bInteger = false;
		const char* const Fraction = ++P;
		for (;;)
		{
			V = Load8(P);
			Run = DigitRun(V);
			if (Run == 0)
				break;
			NumDigits += Run;
			if (NumDigits > 19)
				return false;
			Digits = Digits * PowersOfTen[Run] + ParseDigits(V, Run);
			P += Run;
			if (Run < 8)
				break;
		}
		if (P == Fraction)
			return false;
		Exponent = -(P - Fraction);
	}
	if (NumDigits > 19)
		return false;
	if (*P == 'e' || *P == 'E')
	{
		bInteger = false;
		++P;
		const bool bNegativeExponent = *P == '-';
		P += (*P == '-' || *P == '+');
		const char* const ExponentStart = P;
		int64 Power = 0;
		while (IsDigit(*P))
		{
			// An exponent of 18 digits still fits; a longer one is left to the
			// slow form before it can overflow Power.
			if (P - ExponentStart >= 18)
				return false;
			Power = Power * 10 + (*P++ - '0');
		}
		if (P == ExponentStart)
			return false;
		Exponent += bNegativeExponent ? -Power : Power;
	}
	const char End = *P;
	if (!(End == ',' || End == ']' || End == '}' || End == ' ' || End == '\n' || End == '\r' || End == '\t'))
		return false;
	if (EndOut)
		*EndOut = P;
	if (bInteger)
	{
		if (NumDigits > 18)
			return false;
		Out = double(bNegative ? -int64(Digits) : int64(Digits));
		return true;
	}
	if (Exponent < -342 || Exponent > 308)
		return false;
	return simdjson::SIMDJSON_BUILTIN_IMPLEMENTATION::numberparsing::compute_float_64(Exponent, Digits, bNegative, Out);
}

// Bit I set when byte I of P[0, 32) is a digit.
inline uint32 DigitMask32(const char* P)
{
#if defined(__SSE2__)
	// Adding 0x50 maps '0'..'9' to the sixteen lowest signed bytes -128..-119.
	const __m128i Bias = _mm_set1_epi8(char(0x50));
	const __m128i Limit = _mm_set1_epi8(char(-118));
	const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
	const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 16));
	const uint32 Low = uint32(_mm_movemask_epi8(_mm_cmplt_epi8(_mm_add_epi8(A, Bias), Limit)));
	const uint32 High = uint32(_mm_movemask_epi8(_mm_cmplt_epi8(_mm_add_epi8(B, Bias), Limit)));
	return Low | (High << 16);
#else
	uint32 Mask = 0;
	for (int32 Word = 0; Word < 4; ++Word)
	{
		const uint64 X = Load8(P + 8 * Word) ^ 0x3030303030303030ull;
		const uint64 NotDigit = (((X & 0x7F7F7F7F7F7F7F7Full) + 0x7676767676767676ull) | X) & 0x8080808080808080ull;
		const uint64 IsDigit = (NotDigit ^ 0x8080808080808080ull) >> 7;
		Mask |= uint32((IsDigit * 0x0102040810204080ull) >> 56) << (8 * Word);
	}
	return Mask;
#endif
}

inline bool IsSeparator(char C)
{
	return C == ',' || C == ']' || C == '}' || C == ' ' || C == '\n' || C == '\r' || C == '\t';
}

// FastNumberChunked for the spelling of almost every number in a motion
// document: up to seven integer digits and an optional fraction (at most 19
// digits from the first that is not zero), no exponent. Where every digit
// run ends is found from one mask of 32 bytes, so the end of the number
// (which the next number's reading waits for) is known a few instructions
// after the load; the digits' values, the conversion and its division are
// off that path. Anything else is left to FastNumberChunked. Reads at most
// 64 bytes from P, which the padding allows.
inline bool FastNumber(const char* P, double& Out, const char** EndOut = nullptr)
{
	const char* const Token = P;
	const bool bNegative = *P == '-';
	P += bNegative;
	const uint32 Digit = DigitMask32(P);
	const uint32 IntLength = uint32(std::countr_one(Digit));
	if (IntLength - 1 >= 7)
		return IntLength != 0 && FastNumberChunked(Token, Out, EndOut);
	if (P[0] == '0' && IntLength > 1)
		return false;
	const uint64 IntDigits = ParseDigits(Load8(P), IntLength);
	const char After = P[IntLength];
	if (After == '.')
	{
		const char* const Fraction = P + IntLength + 1;
		const uint32 FractionLength = uint32(std::countr_one(Digit >> (IntLength + 1)));
		if (FractionLength == 0)
			return false;
		if (IntLength + FractionLength > 19)
		{
			// Zeros before the first significant digit ("0.00...") do not
			// count: the digits then still fit in 64 bits.
			uint32 Zeros = 0;
			while (IntDigits == 0 && Zeros < FractionLength && Fraction[Zeros] == '0')
				++Zeros;
			if ((IntDigits == 0 ? 0 : IntLength) + FractionLength - Zeros > 19)
				return false;
		}
		const char* const End = Fraction + FractionLength;
		if (!IsSeparator(*End))
			return (*End == 'e' || *End == 'E') && FastNumberChunked(Token, Out, EndOut);
		uint64 Digits = IntDigits;
		for (uint32 Done = 0; Done < FractionLength; Done += 8)
		{
			const uint32 Run = FractionLength - Done < 8 ? FractionLength - Done : 8;
			Digits = Digits * PowersOfTen[Run] + ParseDigits(Load8(Fraction + Done), Run);
		}
		if (EndOut)
			*EndOut = End;
		return simdjson::SIMDJSON_BUILTIN_IMPLEMENTATION::numberparsing::compute_float_64(-int64(FractionLength),
		                                                                                  Digits, bNegative, Out);
	}
	if (!IsSeparator(After))
		return (After == 'e' || After == 'E') && FastNumberChunked(Token, Out, EndOut);
	if (EndOut)
		*EndOut = P + IntLength;
	Out = double(bNegative ? -int64(IntDigits) : int64(IntDigits));
	return true;
}

// A value known to be a number token. Numbers the fast form leaves are read
// by the document parser (the On-Demand conversion misreads some decimals of
// more than 19 digits).
inline bool ReadNumberToken(od::value& Value, double& Out)
{
	const std::string_view Token = Value.raw_json_token();
	return FastNumber(Token.data(), Out) || ReadNumberAsDocument(Token, Out);
}

// A value read as a number: a number gives itself, any other kind 0.
inline bool ReadNumber(od::value& Value, int32 Depth, double& Out)
{
	const char First = Value.raw_json_token().data()[0];
	if ((First == '-' || IsDigit(First)) && FastNumber(Value.raw_json_token().data(), Out))
		return true;
	od::json_type Type;
	if (Value.type().get(Type) != simdjson::SUCCESS)
		return false;
	if (Type == od::json_type::number)
		return ReadNumberToken(Value, Out);
	Out = 0.0;
	return SkipValue(Value, Depth);
}

// Checks a value and everything in it, reading nothing.
bool SkipValue(od::value& Value, int32 Depth)
{
	od::json_type Type;
	if (Value.type().get(Type) != simdjson::SUCCESS)
		return false;
	switch (Type)
	{
	case od::json_type::array:
	{
		od::array Array;
		if (Value.get_array().get(Array) != simdjson::SUCCESS)
			return false;
		for (auto Item : Array)
		{
			if (Depth >= MaxNesting)
				return false;
			od::value Element;
			if (Item.get(Element) != simdjson::SUCCESS || !SkipValue(Element, Depth + 1))
				return false;
		}
		return true;
	}
	case od::json_type::object:
	{
		od::object Object;
		if (Value.get_object().get(Object) != simdjson::SUCCESS)
			return false;
		for (auto Item : Object)
		{
			if (Depth >= MaxNesting)
				return false;
			od::field Field;
			std::string_view Key;
			if (std::move(Item).get(Field) != simdjson::SUCCESS || !ReadKey(Field, Key) ||
			    !SkipValue(Field.value(), Depth + 1))
				return false;
		}
		return true;
	}
	case od::json_type::number:
	{
		double Number;
		return ReadNumberToken(Value, Number);
	}
	case od::json_type::string:
	{
		std::string_view String;
		return Value.get_string().get(String) == simdjson::SUCCESS;
	}
	case od::json_type::boolean:
	{
		bool Bool;
		return Value.get_bool().get(Bool) == simdjson::SUCCESS;
	}
	case od::json_type::null:
	{
		bool bNull = false;
		return Value.is_null().get(bNull) == simdjson::SUCCESS && bNull;
	}
	}
	return false;
}

// Calls Visit(Element) for each element of an array value (Depth: the
// array's own depth, so elements are at Depth + 1).
template <typename FVisit> bool ForEachElement(od::value& Value, int32 Depth, FVisit&& Visit)
{
	od::array Array;
	if (Value.get_array().get(Array) != simdjson::SUCCESS)
		return false;
	for (auto Item : Array)
	{
		if (Depth >= MaxNesting)
			return false;
		od::value Element;
		if (Item.get(Element) != simdjson::SUCCESS || !Visit(Element))
			return false;
	}
	return true;
}

// Calls Visit(Key, Value) for each member of an object value.
template <typename FVisit> bool ForEachMember(od::value& Value, int32 Depth, FVisit&& Visit)
{
	od::object Object;
	if (Value.get_object().get(Object) != simdjson::SUCCESS)
		return false;
	for (auto Item : Object)
	{
		if (Depth >= MaxNesting)
			return false;
		od::field Field;
		std::string_view Key;
		if (std::move(Item).get(Field) != simdjson::SUCCESS || !ReadKey(Field, Key) || !Visit(Key, Field.value()))
			return false;
	}
	return true;
}

inline bool KindOf(od::value& Value, od::json_type& Type)
{
	return Value.type().get(Type) == simdjson::SUCCESS;
}

// A string value as the engine reads one: another kind gives "".
bool ReadString(od::value& Value, int32 Depth, FString& Out)
{
	od::json_type Type;
	if (!KindOf(Value, Type))
		return false;
	if (Type != od::json_type::string)
	{
		Out.Reset();
		return SkipValue(Value, Depth);
	}
	std::string_view Text;
	if (Value.get_string().get(Text) != simdjson::SUCCESS)
		return false;
	Out = FString(int32(Text.size()), reinterpret_cast<const UTF8CHAR*>(Text.data()));
	return true;
}

// TryGetNumberField into uint64: a number whose truncation lies in
// [0, 2^64).
bool ReadFrameIndex(od::value& Value, int32 Depth, bool& bHas, uint64& Out)
{
	od::json_type Type;
	if (!KindOf(Value, Type))
		return false;
	bHas = false;
	if (Type != od::json_type::number)
		return SkipValue(Value, Depth);
	double Number = 0.0;
	if (!ReadNumberToken(Value, Number))
		return false;
	const double Truncated = std::trunc(Number);
	if (Truncated >= 0.0 && Truncated < 18446744073709551616.0)
	{
		bHas = true;
		Out = uint64(Truncated);
	}
	return true;
}

// A document whose root is of kind Root, walked by Walk(RootValue); true
// only when the text is well-formed through to its end.
enum class ERoot
{
	Object,
	Array
};

od::parser& ThreadParser()
{
	// Its depth bound stays above ours, which the walk enforces itself.
	thread_local od::parser Parser;
	thread_local const bool bReady = Parser.allocate(4096, MaxNesting + 8) == simdjson::SUCCESS;
	(void)bReady;
	return Parser;
}

template <typename FWalk> bool WalkDocument(const FText& Text, ERoot Root, FWalk&& Walk)
{
	od::document Document;
	if (ThreadParser().iterate(Text.Data, Text.Length, Text.Length + Padding).get(Document) != simdjson::SUCCESS)
		return false;
	od::json_type Type;
	if (Document.type().get(Type) != simdjson::SUCCESS)
		return false;
	if (Type != (Root == ERoot::Object ? od::json_type::object : od::json_type::array))
		return false;
	od::value Value;
	if (Document.get_value().get(Value) != simdjson::SUCCESS)
		return false;
	if (!Walk(Value))
		return false;
	// Nothing but whitespace may follow the root.
	const char* Location = nullptr;
	return Document.current_location().get(Location) == simdjson::OUT_OF_BOUNDS;
}

// ---------------------------------------------------------------------------
// Conversions shared by the body forms.

inline TQuat<double> RotationOf(double X, double Y, double Z, double W)
{
	const float Fx = float(X), Fy = float(Y), Fz = float(Z), Fw = float(W);
	if (!std::isfinite(Fx) || !std::isfinite(Fy) || !std::isfinite(Fz) || !std::isfinite(Fw))
		return TQuat<double>::Identity;
	const TQuat<double> Q = KelDM_CoordinateTools::ConvertUnityRot(Fx, Fy, Fz, Fw);
	const double S = Q.X * Q.X + Q.Y * Q.Y + Q.Z * Q.Z + Q.W * Q.W;
	if (S >= MinSquaredSize)
	{
		const double Root = std::sqrt(S);
		return TQuat<double>(Q.X / Root, Q.Y / Root, Q.Z / Root, Q.W / Root);
	}
	return TQuat<double>::Identity;
}

inline double FiniteOrZero(double V)
{
	return std::isfinite(V) ? V : 0.0;
}

inline FVector PositionOf(double X, double Y, double Z)
{
	const FVector P = KelDM_CoordinateTools::ConvertUnityPos(float(X), float(Y), float(Z));
	return FVector(FiniteOrZero(P.X), FiniteOrZero(P.Y), FiniteOrZero(P.Z));
}

inline float FrameTime(int64 Frame)
{
	return float(double(Frame) * FrameSeconds);
}

// The common spelling of a letter object, read straight from the text:
// {"x":<number>,...} without blanks or escapes, every member a single
// letter x, y, z or w with a number. True when the text is exactly that
// (and so well-formed); the object is then left to the enclosing
// iteration to step over. False leaves everything to the general path.
template <int32 Count>
bool ReadCompactLetters(const char* P, double (&Out)[Count], const char** EndOut = nullptr, const char* Limit = nullptr)
{
	if (*P++ != '{')
		return false;
	if (*P == '}')
	{
		if (EndOut)
			*EndOut = P + 1;
		return true;
	}
	for (;;)
	{
		if ((Limit && P >= Limit) || P[0] != '"' || P[2] != '"' || P[3] != ':')
			return false;
		const char C = FoldAscii(P[1]);
		const int32 Slot = C == 'x' ? 0 : C == 'y' ? 1 : C == 'z' ? 2 : C == 'w' ? 3 : -1;
		if (Slot < 0)
			return false;
		P += 4;
		double V = 0.0;
		if (!FastNumber(P, V, &P))
			return false;
		if (Slot < Count)
			Out[Slot] = V;
		if (*P == ',')
			++P;
		else if (*P == '}')
		{
			if (EndOut)
				*EndOut = P + 1;
			return true;
		}
		else
			return false;
	}
}

// Reads an object of numbers named by single letters ("x", "y", "z", "w")
// into Out[0..Count); any other value reads as all missing (zeros).
template <int32 Count> bool ReadLetters(od::value& Value, int32 Depth, double (&Out)[Count])
{
	for (double& V : Out)
		V = 0.0;
	if (Depth < MaxNesting && ReadCompactLetters(Value.raw_json_token().data(), Out))
		return true;
	for (double& V : Out)
		V = 0.0;
	od::json_type Type;
	if (!KindOf(Value, Type))
		return false;
	if (Type != od::json_type::object)
		return SkipValue(Value, Depth);
	return ForEachMember(Value, Depth,
	                     [&](std::string_view Key, od::value& Member)
	                     {
		                     if (Key.size() == 1)
		                     {
			                     const char C = FoldAscii(Key[0]);
			                     const int32 Slot = C == 'x' ? 0 : C == 'y' ? 1 : C == 'z' ? 2 : C == 'w' ? 3 : -1;
			                     if (Slot >= 0 && Slot < Count)
				                     return ReadNumber(Member, Depth + 1, Out[Slot]);
		                     }
		                     return SkipValue(Member, Depth + 1);
	                     });
}

// The common spelling of an array of numbers, read straight from the text:
// [<number>,...] without blanks. The first MaxValues numbers go to Out and
// their count to Num; Total (when given) counts them all. True when the
// text is exactly that; the array is then left to the enclosing iteration
// to step over.
// With EndOut, where the array ends goes there; with Limit, an array that
// reaches it is not the common spelling.
bool ReadCompactNumbers(const char* P, double* Out, int32 MaxValues, int32& Num, int32* Total = nullptr,
                        const char** EndOut = nullptr, const char* Limit = nullptr)
{
	Num = 0;
	int32 All = 0;
	if (*P++ != '[')
		return false;
	if (*P != ']')
		for (;;)
		{
			if (Limit && P >= Limit)
				return false;
			double V = 0.0;
			if (!FastNumber(P, V, &P))
				return false;
			++All;
			if (Num < MaxValues)
				Out[Num++] = V;
			if (*P == ',')
				++P;
			else if (*P == ']')
				break;
			else
				return false;
		}
	if (Total)
		*Total = All;
	if (EndOut)
		*EndOut = P + 1;
	return true;
}

// Elements [0, Count) of an array value as numbers (another kind of element
// reads 0); the number of elements, all of them checked, goes to Num. A
// value that is not an array gives Num = 0.
template <int32 Count> bool ReadNumberArray(od::value& Value, int32 Depth, double (&Out)[Count], int32& Num)
{
	int32 Stored = 0;
	if (Depth + 1 < MaxNesting && ReadCompactNumbers(Value.raw_json_token().data(), Out, Count, Stored, &Num))
		return true;
	Num = 0;
	od::json_type Type;
	if (!KindOf(Value, Type))
		return false;
	if (Type != od::json_type::array)
		return SkipValue(Value, Depth);
	return ForEachElement(Value, Depth,
	                      [&](od::value& Element)
	                      {
		                      const int32 Index = Num++;
		                      if (Index < Count)
			                      return ReadNumber(Element, Depth + 1, Out[Index]);
		                      return SkipValue(Element, Depth + 1);
	                      });
}

// Moves a finished record into the caller's output, with its total time
// when asked for; true.
template <typename FRecord> bool Deliver(FRecord& R, FRecord& Out, float* totalTime)
{
	const float Total = R.totalTime;
	Out = std::move(R);
	if (totalTime)
		*totalTime = Total;
	return true;
}

// ---------------------------------------------------------------------------
// Body, whole form.

// The common spelling of a "rotas" array, read straight from the text: an
// array of compact letter objects (see ReadCompactLetters) without blanks.
// True when the text is exactly that; the array is then left to the
// enclosing iteration to step over. The first bone's count sizes the
// arrays of the bones after it.
// With EndOut, where the array ends goes there; with Limit, an array that
// reaches it is not the common spelling.
bool ReadCompactRotas(const char* P, TArray<TQuat<double>>& Rotations, FKelQuatCurve& Curve, int32& ReserveHint,
                      const char** EndOut = nullptr, const char* Limit = nullptr)
{
	if (*P++ != '[')
		return false;
	if (ReserveHint >= 0)
	{
		Rotations.Reserve(ReserveHint);
		Curve.Keys.Reserve(ReserveHint);
	}
	int32 Frame = 0;
	if (*P != ']')
		for (;;)
		{
			if (Limit && P >= Limit)
				return false;
			double Q[4] = {0.0, 0.0, 0.0, 0.0};
			if (!ReadCompactLetters(P, Q, &P, Limit))
				return false;
			const TQuat<double> Rotation = RotationOf(Q[0], Q[1], Q[2], Q[3]);
			Rotations.Add(Rotation);
			Curve.UpdateOrAddKey(FrameTime(Frame++), Rotation, KeyTolerance);
			if (*P == ',')
				++P;
			else if (*P == ']')
				break;
			else
				return false;
		}
	if (ReserveHint < 0)
	{
		ReserveHint = Frame;
		Rotations.Shrink();
		Curve.Keys.Shrink();
	}
	if (EndOut)
		*EndOut = P + 1;
	return true;
}

// A byte that stands for itself inside a string: printable ASCII other
// than the quote and the backslash.
inline bool IsPlainStringByte(char C)
{
	return uint8(C) >= 0x20 && uint8(C) <= 0x7E && C != '"' && C != '\\';
}

// Past the closing quote of the plain string that starts at P (a quote),
// or null when it is not one before End.
inline const char* PlainStringEnd(const char* P, const char* End)
{
	if (P >= End || *P != '"')
		return nullptr;
	for (++P; P < End && IsPlainStringByte(*P); ++P)
	{
	}
	return P < End && *P == '"' ? P + 1 : nullptr;
}

// The common spelling of a bone, read straight from the text at P: an
// object of "name" (a plain string), "rotas" (see ReadCompactRotas) and
// other members with plain strings, in any order and number, without
// blanks. Such text is well-formed and plain ASCII, so the parser's checks
// have nothing to add. True when the text is exactly that, ending before
// Limit (reads stay below Limit + 128); the bone is then added to R as the
// general path adds it and BoneEnd is past its closing brace. False adds
// nothing and leaves the bone to the parser.
bool ReadCompactBone(const char* P, const char* Limit, FKelBodyData& R, int32& ReserveHint, const char*& BoneEnd)
{
	if (P >= Limit || *P++ != '{')
		return false;
	FString Name;
	TArray<TQuat<double>> Rotations;
	FKelQuatCurve Curve;
	if (*P != '}')
		for (;;)
		{
			const char* const KeyEnd = PlainStringEnd(P, Limit);
			if (!KeyEnd || *KeyEnd != ':')
				return false;
			const std::string_view Key(P + 1, size_t(KeyEnd - P - 2));
			P = KeyEnd + 1;
			if (KeyIs(Key, "name"))
			{
				const char* const NameEnd = PlainStringEnd(P, Limit);
				if (!NameEnd)
					return false;
				Name = FString(int32(NameEnd - P - 2), reinterpret_cast<const UTF8CHAR*>(P + 1));
				P = NameEnd;
			}
			else if (KeyIs(Key, "rotas"))
			{
				Rotations.Reset();
				Curve.Keys.Reset();
				if (!ReadCompactRotas(P, Rotations, Curve, ReserveHint, &P, Limit))
					return false;
			}
			else if (const char* const ValueEnd = PlainStringEnd(P, Limit))
				P = ValueEnd;
			else
				return false;
			if (P >= Limit)
				return false;
			if (*P == '}')
				break;
			if (*P++ != ',')
				return false;
		}
	BoneEnd = P + 1;
	R.names.Add(std::move(Name));
	R.frameRotations.Add(std::move(Rotations));
	R.curves.Add(std::move(Curve));
	return true;
}

// "rotas" of one bone into its rotation list and curve.
bool ReadRotas(od::value& Value, int32 Depth, TArray<TQuat<double>>& Rotations, FKelQuatCurve& Curve,
               int32& ReserveHint)
{
	Rotations.Reset();
	Curve.Keys.Reset();
	if (Depth + 2 < MaxNesting && ReadCompactRotas(Value.raw_json_token().data(), Rotations, Curve, ReserveHint))
		return true;
	Rotations.Reset();
	Curve.Keys.Reset();
	od::json_type Type;
	if (!KindOf(Value, Type))
		return false;
	if (Type != od::json_type::array)
		return SkipValue(Value, Depth);
	if (ReserveHint < 0)
	{
		// The first bone's frame count sizes every bone's arrays.
		size_t Count = 0;
		if (Value.count_elements().get(Count) != simdjson::SUCCESS)
			return false;
		ReserveHint = int32(Count);
	}
	Rotations.Reserve(ReserveHint);
	Curve.Keys.Reserve(ReserveHint);
	int32 Frame = 0;
	return ForEachElement(Value, Depth,
	                      [&](od::value& Element)
	                      {
		                      double Q[4];
		                      if (!ReadLetters(Element, Depth + 1, Q))
			                      return false;
		                      const TQuat<double> Rotation = RotationOf(Q[0], Q[1], Q[2], Q[3]);
		                      Rotations.Add(Rotation);
		                      Curve.UpdateOrAddKey(FrameTime(Frame++), Rotation, KeyTolerance);
		                      return true;
	                      });
}

bool ReadBone(od::value& Value, int32 Depth, FKelBodyData& R, int32& ReserveHint)
{
	FString& Name = R.names.Emplace_GetRef();
	TArray<TQuat<double>>& Rotations = R.frameRotations.Emplace_GetRef();
	FKelQuatCurve& Curve = R.curves.Emplace_GetRef();
	od::json_type Type;
	if (!KindOf(Value, Type))
		return false;
	if (Type != od::json_type::object)
		return SkipValue(Value, Depth);
	return ForEachMember(Value, Depth,
	                     [&](std::string_view Key, od::value& Member)
	                     {
		                     if (KeyIs(Key, "name"))
			                     return ReadString(Member, Depth + 1, Name);
		                     if (KeyIs(Key, "rotas"))
			                     return ReadRotas(Member, Depth + 1, Rotations, Curve, ReserveHint);
		                     return SkipValue(Member, Depth + 1);
	                     });
}

bool ReadHipsPositions(od::value& Value, int32 Depth, FKelBodyData& R, bool bInitPos)
{
	R.hipsPosCurve = FVectorCurve();
	R.hipsInitPos = FVector(0.0, 0.0, 0.0);
	od::json_type Type;
	if (!KindOf(Value, Type))
		return false;
	if (Type != od::json_type::array)
		return SkipValue(Value, Depth);
	int32 Frame = 0;
	return ForEachElement(Value, Depth,
	                      [&](od::value& Element)
	                      {
		                      double P[3];
		                      if (!ReadLetters(Element, Depth + 1, P))
			                      return false;
		                      const FVector Position = PositionOf(P[0], P[1], P[2]);
		                      if (bInitPos && Frame == 0)
			                      R.hipsInitPos = Position;
		                      R.hipsPosCurve.UpdateOrAddKey(Position, FrameTime(Frame++));
		                      return true;
	                      });
}

// One member of the root object (Depth 1).
bool ReadBodyMember(std::string_view Key, od::value& Member, FKelBodyData& R, bool bInitPos, int32& ReserveHint)
{
	if (KeyIs(Key, "totaltime"))
	{
		double Total = 0.0;
		if (!ReadNumber(Member, 1, Total))
			return false;
		R.totalTime = float(Total);
		return true;
	}
	if (KeyIs(Key, "curves"))
	{
		R.names.Reset();
		R.frameRotations.Reset();
		R.curves.Reset();
		od::json_type Type;
		if (!KindOf(Member, Type))
			return false;
		if (Type != od::json_type::array)
			return SkipValue(Member, 1);
		return ForEachElement(Member, 1, [&](od::value& Bone) { return ReadBone(Bone, 2, R, ReserveHint); });
	}
	if (KeyIs(Key, "hips"))
	{
		R.hipsPosCurve = FVectorCurve();
		R.hipsInitPos = FVector(0.0, 0.0, 0.0);
		od::json_type Type;
		if (!KindOf(Member, Type))
			return false;
		if (Type != od::json_type::object)
			return SkipValue(Member, 1);
		return ForEachMember(Member, 1,
		                     [&](std::string_view HipsKey, od::value& HipsMember)
		                     {
			                     if (KeyIs(HipsKey, "pos"))
				                     return ReadHipsPositions(HipsMember, 2, R, bInitPos);
			                     return SkipValue(HipsMember, 2);
		                     });
	}
	return SkipValue(Member, 1);
}

bool ReadBodyWhole(const FText& Text, FKelBodyData& R, bool bInitPos)
{
	int32 ReserveHint = -1;
	return WalkDocument(Text, ERoot::Object,
	                    [&](od::value& Root)
	                    {
		                    return ForEachMember(Root, 0,
		                                         [&](std::string_view Key, od::value& Member)
		                                         { return ReadBodyMember(Key, Member, R, bInitPos, ReserveHint); });
	                    });
}

// ---------------------------------------------------------------------------
// Large whole-body documents piece by piece: the parser's buffers grow to
// about five and a half times the text it is given, so a megabytes-long
// document is read one bone at a time. A scan finds where each value of the
// root object and each element of "curves" ends; each piece is read as a
// document of its own, which (JSON being context-free, and depth counted
// from the piece's place) accepts and reads exactly what the whole document
// would. The text between the pieces is checked here. Anything unusual
// there (escapes in a root key, a "curves" element that is not an object,
// a piece that fails) hands the document to the whole-document path, which
// then decides.

size_t GPieceThreshold = size_t(1) << 20;

inline bool IsBlank(char C)
{
	return C == ' ' || C == '\n' || C == '\r' || C == '\t';
}

inline const char* SkipBlanks(const char* P, const char* End)
{
	while (P < End && IsBlank(*P))
		++P;
	return P;
}

inline uint64 PrefixXor(uint64 X)
{
	X ^= X << 1;
	X ^= X << 2;
	X ^= X << 4;
	X ^= X << 8;
	X ^= X << 16;
	X ^= X << 32;
	return X;
}

// Set bits (without relying on a population-count instruction).
inline int64 CountBits(uint64 X)
{
	X = X - ((X >> 1) & 0x5555555555555555ull);
	X = (X & 0x3333333333333333ull) + ((X >> 2) & 0x3333333333333333ull);
	X = (X + (X >> 4)) & 0x0F0F0F0F0F0F0F0Full;
	return int64((X * 0x0101010101010101ull) >> 56);
}

#if defined(__SSE2__)
inline uint64 Mask64(const __m128i (&Chunks)[4], char C)
{
	const __m128i Needle = _mm_set1_epi8(C);
	uint64 Mask = 0;
	for (int32 I = 0; I < 4; ++I)
		Mask |= uint64(uint32(_mm_movemask_epi8(_mm_cmpeq_epi8(Chunks[I], Needle)))) << (16 * I);
	return Mask;
}
#endif

// Past the end of the array or object that starts at P, or null when the
// text ends first. Brackets of both kinds count alike; the pieces' parse
// catches mismatches.
const char* FindContainerEnd(const char* P, const char* End)
{
	int64 Depth = 0;
	bool bInString = false;
	bool bEscape = false;
	auto Scalar = [&](const char* From, const char* To) -> const char*
	{
		for (const char* C = From; C < To; ++C)
		{
			if (bInString)
			{
				if (bEscape)
					bEscape = false;
				else if (*C == '\\')
					bEscape = true;
				else if (*C == '"')
					bInString = false;
			}
			else if (*C == '"')
				bInString = true;
			else if (*C == '{' || *C == '[')
				++Depth;
			else if ((*C == '}' || *C == ']') && --Depth == 0)
				return C + 1;
		}
		return nullptr;
	};
	const char* Block = P;
#if defined(__SSE2__)
	while (End - Block >= 64)
	{
		__m128i Chunks[4];
		for (int32 I = 0; I < 4; ++I)
			Chunks[I] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Block + 16 * I));
		const uint64 Backslashes = Mask64(Chunks, '\\');
		if (Backslashes != 0 || bEscape)
		{
			if (const char* Found = Scalar(Block, Block + 64))
				return Found;
			Block += 64;
			continue;
		}
		const uint64 InString = PrefixXor(Mask64(Chunks, '"')) ^ (bInString ? ~uint64(0) : 0);
		bInString = (InString >> 63) != 0;
		// '[' and '{' (and ']' and '}') differ only in bit 0x20.
		__m128i Folded[4];
		for (int32 I = 0; I < 4; ++I)
			Folded[I] = _mm_or_si128(Chunks[I], _mm_set1_epi8(0x20));
		const uint64 Opens = Mask64(Folded, '{') & ~InString;
		const uint64 Closes = Mask64(Folded, '}') & ~InString;
		const int64 NumCloses = CountBits(Closes);
		if (Depth - NumCloses > 0)
		{
			Depth += CountBits(Opens) - NumCloses;
			Block += 64;
			continue;
		}
		for (uint64 All = Opens | Closes; All != 0; All &= All - 1)
		{
			const int32 Bit = __builtin_ctzll(All);
			if (Opens & (uint64(1) << Bit))
				++Depth;
			else if (--Depth == 0)
				return Block + Bit + 1;
		}
		Block += 64;
	}
#endif
	return Scalar(Block, End);
}

// Past the end of the value that starts at P (not blank), or null.
const char* FindValueEnd(const char* P, const char* End)
{
	if (P >= End)
		return nullptr;
	if (*P == '{' || *P == '[')
		return FindContainerEnd(P, End);
	if (*P == '"')
	{
		for (const char* C = P + 1; C < End; ++C)
		{
			if (*C == '\\')
				++C;
			else if (*C == '"')
				return C + 1;
		}
		return nullptr;
	}
	const char* C = P;
	while (C < End && !IsBlank(*C) && *C != ',' && *C != '}' && *C != ']' && *C != ':' && *C != '[' && *C != '{' &&
	       *C != '"')
		++C;
	return C;
}

// A piece of the text read as a document of its own: in place when enough
// readable bytes follow it for the parser's padding, else from a padded copy.
template <typename FWalk>
bool WalkPiece(const FText& Text, const char* Begin, const char* End, ERoot Root, FWalk&& Walk)
{
	const size_t Length = size_t(End - Begin);
	if (size_t(End - Text.Data) + Padding <= Text.Readable)
		return WalkDocument(FText{Begin, Length, Length + Padding}, Root, Walk);
	thread_local std::vector<char> Copy;
	Copy.resize(Length + Padding);
	std::memcpy(Copy.data(), Begin, Length);
	std::memset(Copy.data() + Length, 0, Padding);
	return WalkDocument(FText{Copy.data(), Length, Length + Padding}, Root, Walk);
}

// 1 when the document was read; -1 when the whole-document path must
// decide (malformed text included).
int32 ReadBodyWholeInPieces(const FText& Text, FKelBodyData& R, bool bInitPos)
{
	const char* P = Text.Data;
	const char* const End = Text.Data + Text.Length;
	// Bones in the common spelling are read in place while they end well
	// before the last readable byte.
	const char* const CompactLimit = Text.Data + (Text.Readable > 128 ? Text.Readable - 128 : 0);
	int32 ReserveHint = -1;
	P = SkipBlanks(P, End);
	if (P >= End || *P != '{')
		return -1;
	P = SkipBlanks(P + 1, End);
	if (P < End && *P == '}')
		return SkipBlanks(P + 1, End) == End ? 1 : -1;
	std::vector<char> Wrapped;
	for (;;)
	{
		// "key" :
		if (P >= End || *P != '"')
			return -1;
		const char* const KeyBegin = ++P;
		while (P < End && *P != '"')
		{
			if (*P == '\\' || uint8(*P) < 0x20 || uint8(*P) > 0x7E)
				return -1;
			++P;
		}
		if (P >= End)
			return -1;
		const std::string_view Key(KeyBegin, size_t(P - KeyBegin));
		P = SkipBlanks(P + 1, End);
		if (P >= End || *P != ':')
			return -1;
		P = SkipBlanks(P + 1, End);
		if (KeyIs(Key, "curves") && P < End && *P == '[')
		{
			// The bones, one piece each.
			R.names.Reset();
			R.frameRotations.Reset();
			R.curves.Reset();
			P = SkipBlanks(P + 1, End);
			if (P < End && *P == ']')
				++P;
			else
				for (;;)
				{
					if (P >= End || *P != '{')
						return -1;
					const char* BoneEnd = nullptr;
					if (!ReadCompactBone(P, CompactLimit, R, ReserveHint, BoneEnd))
					{
						BoneEnd = FindContainerEnd(P, End);
						if (!BoneEnd || !WalkPiece(Text, P, BoneEnd, ERoot::Object,
						                           [&](od::value& Bone) { return ReadBone(Bone, 2, R, ReserveHint); }))
							return -1;
					}
					P = SkipBlanks(BoneEnd, End);
					if (P < End && *P == ',')
					{
						P = SkipBlanks(P + 1, End);
						continue;
					}
					if (P < End && *P == ']')
					{
						++P;
						break;
					}
					return -1;
				}
		}
		else
		{
			// Any other member, read from a copy wrapped in an array (which
			// keeps its depth).
			const char* const ValueEnd = FindValueEnd(P, End);
			if (!ValueEnd || ValueEnd == P)
				return -1;
			const size_t ValueLength = size_t(ValueEnd - P);
			Wrapped.resize(ValueLength + 2 + Padding);
			Wrapped[0] = '[';
			std::memcpy(Wrapped.data() + 1, P, ValueLength);
			Wrapped[ValueLength + 1] = ']';
			std::memset(Wrapped.data() + ValueLength + 2, 0, Padding);
			const FText Copy{Wrapped.data(), ValueLength + 2, ValueLength + 2 + Padding};
			if (!WalkDocument(Copy, ERoot::Array,
			                  [&](od::value& Root)
			                  {
				                  int32 Count = 0;
				                  return ForEachElement(Root, 0,
				                                        [&](od::value& Member)
				                                        {
					                                        ++Count;
					                                        return Count == 1 && ReadBodyMember(Key, Member, R,
					                                                                            bInitPos, ReserveHint);
				                                        }) &&
				                         Count == 1;
			                  }))
				return -1;
			P = ValueEnd;
		}
		P = SkipBlanks(P, End);
		if (P < End && *P == ',')
		{
			P = SkipBlanks(P + 1, End);
			continue;
		}
		if (P < End && *P == '}')
			return SkipBlanks(P + 1, End) == End ? 1 : -1;
		return -1;
	}
}

// The UTF-8 entry: a large document is read in pieces straight from the
// caller's bytes; only when that path declines is the whole text copied.
// Both answer whether the text parsed (the outputs are written only then).
bool BodyWholeUtf8(std::string_view Utf8, FKelBodyData& bodyData, float* totalTime, bool bInitPos)
{
	std::string_view Text = Utf8;
	if (Text.starts_with("\xEF\xBB\xBF"))
		Text.remove_prefix(3);
	if (Text.size() >= GPieceThreshold)
	{
		FKelBodyData R;
		if (ReadBodyWholeInPieces(FText{Text.data(), Text.size(), Text.size()}, R, bInitPos) == 1)
		{
			return Deliver(R, bodyData, totalTime);
		}
	}
	FKelBodyData R;
	const FText Padded = PadUtf8(Utf8);
	if (!ReadBodyWhole(Padded, R, bInitPos))
		return false;
	return Deliver(R, bodyData, totalTime);
}

bool BodyWhole(const FText& Text, FKelBodyData& bodyData, float* totalTime, bool bInitPos)
{
	FKelBodyData R;
	if (Text.Length < GPieceThreshold || ReadBodyWholeInPieces(Text, R, bInitPos) != 1)
	{
		R = FKelBodyData();
		if (!ReadBodyWhole(Text, R, bInitPos))
			return false;
	}
	return Deliver(R, bodyData, totalTime);
}

// ---------------------------------------------------------------------------
// Body, frame form.

// The bones to read, looked up by the member names of "rot": each distinct
// name (ignoring ASCII case) once, in an open-addressed table of folded
// UTF-8 names.
class FBoneLookup
{
public:
	// Rebuilds the table unless Bones is the list it was built from.
	void Prepare(const TArray<FString>& Bones)
	{
		if (bBuilt && Bones == Source)
			return;
		Source = Bones;
		bBuilt = true;
		SlotsGeneration = ~uint64(0);
		Folded.clear();
		Starts.clear();
		Ends.clear();
		UniqueOf.assign(size_t(Bones.Num()), -1);
		size_t Size = 16;
		while (Size < size_t(Bones.Num()) * 2)
			Size *= 2;
		Table.assign(Size, -1);
		std::string Utf8;
		for (int32 I = 0; I < Bones.Num(); ++I)
		{
			const FString& Name = Bones[I];
			// A name holding a lone surrogate can match no member name.
			if (HasLoneSurrogate(Name))
				continue;
			const FTCHARToUTF8 Converted(*Name, Name.Len());
			Utf8.assign(Converted.Get(), size_t(Converted.Length()));
			for (char& C : Utf8)
				C = FoldAscii(C);
			const int32 Found = FindFolded(Utf8, false);
			if (Found >= 0)
			{
				UniqueOf[size_t(I)] = Found;
				continue;
			}
			const int32 Id = int32(Starts.size());
			Starts.push_back(uint32(Folded.size()));
			Folded += Utf8;
			Ends.resize(Starts.size());
			Ends[size_t(Id)] = uint32(Folded.size());
			Insert(Id);
			UniqueOf[size_t(I)] = Id;
		}
		Stamps.assign(Starts.size(), 0);
		Rotations.assign(Starts.size(), TQuat<double>::Identity);
	}

	// The distinct bone a member name stands for, or -1.
	int32 Find(std::string_view Key) const { return FindFolded(Key, true); }

	int32 NumBones() const { return Source.Num(); }
	int32 NumDistinct() const { return int32(Starts.size()); }
	int32 DistinctOf(int32 Bone) const { return UniqueOf[size_t(Bone)]; }
	const FString& Name(int32 Bone) const { return Source[Bone]; }

	// Per-frame data of the distinct bones: valid while Stamps[i] == Stamp.
	uint64 Stamp = 0;
	std::vector<uint64> Stamps;
	std::vector<TQuat<double>> Rotations;

	// Accumulation slots of the bones, valid for one accumulation generation.
	std::vector<int32> Slots;
	uint64 SlotsGeneration = ~uint64(0);

private:
	static bool HasLoneSurrogate(const FString& Name)
	{
		const char16_t* C = *Name;
		const int32 Num = Name.Len();
		for (int32 I = 0; I < Num; ++I)
		{
			if (C[I] >= 0xD800 && C[I] <= 0xDBFF && I + 1 < Num && C[I + 1] >= 0xDC00 && C[I + 1] <= 0xDFFF)
				++I;
			else if (C[I] >= 0xD800 && C[I] <= 0xDFFF)
				return true;
		}
		return false;
	}
	static uint32 Hash(std::string_view Key, bool bFold)
	{
		uint32 H = 2166136261u;
		for (const char C : Key)
			H = (H ^ uint8(bFold ? FoldAscii(C) : C)) * 16777619u;
		return H;
	}
	int32 FindFolded(std::string_view Key, bool bFold) const
	{
		const size_t Mask = Table.size() - 1;
		for (size_t At = Hash(Key, bFold) & Mask;; At = (At + 1) & Mask)
		{
			const int32 Id = Table[At];
			if (Id < 0)
				return -1;
			const std::string_view Stored(Folded.data() + Starts[size_t(Id)], Ends[size_t(Id)] - Starts[size_t(Id)]);
			if (Stored.size() == Key.size() && (bFold ? KeyIs(Key, Stored) : Key == Stored))
				return Id;
		}
	}
	void Insert(int32 Id)
	{
		const std::string_view Stored(Folded.data() + Starts[size_t(Id)], Ends[size_t(Id)] - Starts[size_t(Id)]);
		const size_t Mask = Table.size() - 1;
		size_t At = Hash(Stored, false) & Mask;
		while (Table[At] >= 0)
			At = (At + 1) & Mask;
		Table[At] = Id;
	}

	TArray<FString> Source;
	bool bBuilt = false;
	std::string Folded;
	std::vector<uint32> Starts;
	std::vector<uint32> Ends;
	std::vector<int32> UniqueOf;
	std::vector<int32> Table;
};

// What one frame document says, before it is applied.
struct FBodyFrame
{
	bool bHasIndex = false;
	uint64 Index = 0;
	bool bHasPos = false;
	double Pos[3] = {0.0, 0.0, 0.0};
};

// The accumulation of frame documents (module-wide for the stream, private
// for the array form): per bone in order of first appearance, its
// rotations and curve; names compare ignoring case.
struct FBodyAccumulation
{
	double TotalTime = 0.0;
	TArray<FString> Names;
	TArray<TArray<TQuat<double>>> Rotations;
	TArray<FKelQuatCurve> Curves;
	FVectorCurve HipsPosCurve;
	TMap<FString, int32> Index;
	uint64 Generation = 0;
	// Frames expected, for reserving each bone's arrays.
	int32 ReserveHint = 0;

	void Reset()
	{
		TotalTime = 0.0;
		Names.Empty();
		Rotations.Empty();
		Curves.Empty();
		HipsPosCurve = FVectorCurve();
		Index.Empty();
		++Generation;
	}

	int32 FindOrAdd(const FString& Name)
	{
		if (const int32* Found = Index.Find(Name))
			return *Found;
		const int32 Slot = Names.Add(Name);
		Rotations.Emplace_GetRef().Reserve(ReserveHint);
		Curves.Emplace_GetRef().Keys.Reserve(ReserveHint);
		Index.Add(Name, Slot);
		return Slot;
	}
};

// Reads one frame document (an object value) into Frame and Bones' per-frame
// rotations.
bool ReadBodyFrame(od::value& Value, int32 Depth, FBoneLookup& Bones, FBodyFrame& Frame)
{
	Frame = FBodyFrame();
	// Per-frame rotations carry the stamp of the "rot" they came from; a new
	// stamp for the frame and for each "rot" leaves only the last "rot"'s
	// bones current (a later "rot" replaces an earlier one as a whole).
	++Bones.Stamp;
	return ForEachMember(Value, Depth,
	                     [&](std::string_view Key, od::value& Member)
	                     {
		                     if (KeyIs(Key, "frameindex"))
			                     return ReadFrameIndex(Member, Depth + 1, Frame.bHasIndex, Frame.Index);
		                     if (KeyIs(Key, "pos"))
		                     {
			                     Frame.bHasPos = false;
			                     od::json_type Type;
			                     if (!KindOf(Member, Type))
				                     return false;
			                     if (Type != od::json_type::object)
				                     return SkipValue(Member, Depth + 1);
			                     return ForEachMember(Member, Depth + 1,
			                                          [&](std::string_view PosKey, od::value& PosMember)
			                                          {
				                                          if (!KeyIs(PosKey, "hips"))
					                                          return SkipValue(PosMember, Depth + 2);
				                                          int32 Num = 0;
				                                          if (!ReadNumberArray(PosMember, Depth + 2, Frame.Pos, Num))
					                                          return false;
				                                          Frame.bHasPos = Num >= 3;
				                                          return true;
			                                          });
		                     }
		                     if (KeyIs(Key, "rot"))
		                     {
			                     const uint64 RotStamp = ++Bones.Stamp;
			                     od::json_type Type;
			                     if (!KindOf(Member, Type))
				                     return false;
			                     if (Type != od::json_type::object)
				                     return SkipValue(Member, Depth + 1);
			                     return ForEachMember(Member, Depth + 1,
			                                          [&](std::string_view Bone, od::value& RotMember)
			                                          {
				                                          const int32 Id = Bones.Find(Bone);
				                                          if (Id < 0)
					                                          return SkipValue(RotMember, Depth + 2);
				                                          double Q[4];
				                                          int32 Num = 0;
				                                          if (!ReadNumberArray(RotMember, Depth + 2, Q, Num))
					                                          return false;
				                                          if (Num >= 4)
				                                          {
					                                          Bones.Stamps[size_t(Id)] = RotStamp;
					                                          Bones.Rotations[size_t(Id)] =
					                                              RotationOf(Q[0], Q[1], Q[2], Q[3]);
				                                          }
				                                          else
					                                          Bones.Stamps[size_t(Id)] = 0;
				                                          return true;
			                                          });
		                     }
		                     return SkipValue(Member, Depth + 1);
	                     });
}

void ApplyBodyFrame(const FBodyFrame& Frame, FBoneLookup& Bones, FBodyAccumulation& A)
{
	if (!Frame.bHasIndex || Frame.Index == 0)
		return;
	const double T = double(Frame.Index - 1) * FrameSeconds;
	const float Tf = float(T);
	if (Frame.bHasPos)
		A.HipsPosCurve.UpdateOrAddKey(PositionOf(Frame.Pos[0], Frame.Pos[1], Frame.Pos[2]), Tf);
	if (Bones.SlotsGeneration != A.Generation)
	{
		Bones.Slots.resize(size_t(Bones.NumBones()));
		for (int32 I = 0; I < Bones.NumBones(); ++I)
			Bones.Slots[size_t(I)] = A.FindOrAdd(Bones.Name(I));
		Bones.SlotsGeneration = A.Generation;
	}
	const uint64 Stamp = Bones.Stamp;
	for (int32 I = 0; I < Bones.NumBones(); ++I)
	{
		const int32 Id = Bones.DistinctOf(I);
		if (Id < 0 || Bones.Stamps[size_t(Id)] != Stamp)
			continue;
		const TQuat<double>& Q = Bones.Rotations[size_t(Id)];
		const int32 Slot = Bones.Slots[size_t(I)];
		A.Curves[Slot].UpdateOrAddKey(Tf, Q, KeyTolerance);
		if (T > A.TotalTime)
			A.TotalTime = T;
		A.Rotations[Slot].Add(Q);
	}
}

void BuildBodyRecord(FBodyAccumulation&& A, FKelBodyData& R)
{
	R.names = std::move(A.Names);
	R.frameRotations = std::move(A.Rotations);
	R.curves = std::move(A.Curves);
	R.hipsPosCurve = std::move(A.HipsPosCurve);
	R.totalTime = float(A.TotalTime);
}

void BuildBodyRecordCopy(const FBodyAccumulation& A, FKelBodyData& R)
{
	R.names = A.Names;
	R.frameRotations = A.Rotations;
	R.curves = A.Curves;
	R.hipsPosCurve = A.HipsPosCurve;
	R.totalTime = float(A.TotalTime);
}

// ---------------------------------------------------------------------------
// Face forms.

const TArray<FString>& FaceCurveNames()
{
	static const TArray<FString> Names = KelHuman_Skeleton().faceCurveNames;
	return Names;
}

void MakeFaceSlots(FKelFaceData& R, int32 Slots, int32 ReserveHint)
{
	R.frameValues.SetNum(Slots);
	R.curves.SetNum(Slots);
	for (int32 I = 0; I < Slots; ++I)
	{
		R.frameValues[I].Reserve(ReserveHint);
		R.curves[I].FloatCurve.Keys.Reserve(ReserveHint);
	}
}

// Whole-motion weight: the percent value narrowed, times 0.01 in single
// precision, clamped to [0, 1] (NaN gives 0).
inline float WholeWeight(double V)
{
	float W = float(V) * 0.01f;
	if (!(W >= 0.0f))
		W = 0.0f;
	else if (W >= 1.0f)
		W = 1.0f;
	return W;
}

// Frame-document weight: scaled and clamped in double, then narrowed.
inline float FrameWeight(double V)
{
	const double D = V * 0.01;
	const double W = D >= 0.0 ? (D < 1.0 ? D : 1.0) : 0.0;
	return float(W);
}

// The first Num percent values of one whole-motion frame at time T.
inline void AddWholeFrame(FKelFaceData& R, const double* Values, int32 Num, float T)
{
	for (int32 Slot = 0; Slot < Num; ++Slot)
	{
		const float W = WholeWeight(Values[Slot]);
		R.frameValues[Slot].Add(W);
		R.curves[Slot].UpdateOrAddKey(W, T);
	}
}

// The common spelling of a whole face document, read straight from the
// text: an array of compact number arrays (see ReadCompactNumbers) without
// blanks inside, blanks around it allowed. Such text is well-formed and
// plain ASCII, so the parser's checks have nothing to add. True when the
// text is exactly that and R then holds what ReadFaceWhole gives; false
// leaves the document to ReadFaceWhole.
bool ReadCompactFaceWhole(const FText& Text, FKelFaceData& R, bool bNames)
{
	if (Text.Readable < Text.Length + Padding)
		return false;
	const char* const End = Text.Data + Text.Length;
	const char* P = SkipBlanks(Text.Data, End);
	if (P >= End || *P++ != '[')
		return false;
	// Every other opening bracket opens a frame.
	int32 Count = 0;
	for (const char* C = P; C < End; ++C)
		Count += *C == '[';
	if (bNames)
		R.names = FaceCurveNames();
	MakeFaceSlots(R, FaceSlots, Count);
	int32 Frame = 0;
	if (*P == ']')
		++P;
	else
		for (;;)
		{
			const float T = FrameTime(Frame++);
			double Values[FaceSlots];
			int32 Num = 0;
			if (P >= End || !ReadCompactNumbers(P, Values, FaceSlots, Num, nullptr, &P, End))
				return false;
			AddWholeFrame(R, Values, Num, T);
			if (*P == ',')
				++P;
			else if (*P == ']')
			{
				++P;
				break;
			}
			else
				return false;
		}
	if (SkipBlanks(P, End) != End)
		return false;
	R.totalTime = float(double(Frame) * FrameSeconds);
	return true;
}

bool ReadFaceWhole(const FText& Text, FKelFaceData& R, bool bNames)
{
	return WalkDocument(Text, ERoot::Array,
	                    [&](od::value& Root)
	                    {
		                    size_t Count = 0;
		                    if (Root.count_elements().get(Count) != simdjson::SUCCESS)
			                    return false;
		                    if (bNames)
			                    R.names = FaceCurveNames();
		                    MakeFaceSlots(R, FaceSlots, int32(Count));
		                    int32 Frame = 0;
		                    const bool bOk =
		                        ForEachElement(Root, 0,
		                                       [&](od::value& Values)
		                                       {
			                                       const float T = FrameTime(Frame++);
			                                       double Compact[FaceSlots];
			                                       int32 NumCompact = 0;
			                                       if (ReadCompactNumbers(Values.raw_json_token().data(), Compact,
			                                                              FaceSlots, NumCompact))
			                                       {
				                                       AddWholeFrame(R, Compact, NumCompact, T);
				                                       return true;
			                                       }
			                                       od::json_type Type;
			                                       if (!KindOf(Values, Type))
				                                       return false;
			                                       if (Type != od::json_type::array)
				                                       return SkipValue(Values, 1);
			                                       int32 J = 0;
			                                       return ForEachElement(Values, 1,
			                                                             [&](od::value& Element)
			                                                             {
				                                                             const int32 Slot = J++;
				                                                             if (Slot >= FaceSlots)
					                                                             return SkipValue(Element, 2);
				                                                             double V = 0.0;
				                                                             if (!ReadNumber(Element, 2, V))
					                                                             return false;
				                                                             const float W = WholeWeight(V);
				                                                             R.frameValues[Slot].Add(W);
				                                                             R.curves[Slot].UpdateOrAddKey(W, T);
				                                                             return true;
			                                                             });
		                                       });
		                    R.totalTime = float(double(Frame) * FrameSeconds);
		                    return bOk;
	                    });
}

bool FaceWhole(const FText& Text, FKelFaceData& faceData, float* totalTime, bool bNames)
{
	FKelFaceData R;
	if (!ReadCompactFaceWhole(Text, R, bNames))
	{
		R = FKelFaceData();
		if (!ReadFaceWhole(Text, R, bNames))
			return false;
	}
	return Deliver(R, faceData, totalTime);
}

// One face frame document: its index and its first MaxSlots "bs" values.
struct FFaceFrame
{
	bool bHasIndex = false;
	uint64 Index = 0;
	int32 NumValues = 0;
	double Values[FaceStreamSlots] = {};
};

bool ReadFaceFrame(od::value& Value, int32 Depth, int32 MaxSlots, FFaceFrame& Frame)
{
	Frame.bHasIndex = false;
	Frame.NumValues = 0;
	return ForEachMember(
	    Value, Depth,
	    [&](std::string_view Key, od::value& Member)
	    {
		    if (KeyIs(Key, "frameindex"))
			    return ReadFrameIndex(Member, Depth + 1, Frame.bHasIndex, Frame.Index);
		    if (KeyIs(Key, "bs"))
		    {
			    if (Depth + 2 < MaxNesting &&
			        ReadCompactNumbers(Member.raw_json_token().data(), Frame.Values, MaxSlots, Frame.NumValues))
				    return true;
			    Frame.NumValues = 0;
			    od::json_type Type;
			    if (!KindOf(Member, Type))
				    return false;
			    if (Type != od::json_type::array)
				    return SkipValue(Member, Depth + 1);
			    return ForEachElement(Member, Depth + 1,
			                          [&](od::value& Element)
			                          {
				                          if (Frame.NumValues >= MaxSlots)
					                          return SkipValue(Element, Depth + 2);
				                          return ReadNumber(Element, Depth + 2, Frame.Values[Frame.NumValues++]);
			                          });
		    }
		    return SkipValue(Member, Depth + 1);
	    });
}

// Adds a frame to slots; returns false when the frame is ignored.
bool ApplyFaceFrame(const FFaceFrame& Frame, TArray<TArray<float>>& Values, TArray<FFloatCurve>& Curves, double& T)
{
	if (!Frame.bHasIndex || Frame.Index == 0)
		return false;
	T = double(Frame.Index - 1) * FrameSeconds;
	const float Tf = float(T);
	const int32 Num = FMath::Min(Frame.NumValues, Values.Num());
	for (int32 I = 0; I < Num; ++I)
	{
		const float W = FrameWeight(Frame.Values[I]);
		Values[I].Add(W);
		Curves[I].UpdateOrAddKey(W, Tf);
	}
	return true;
}

bool ReadFaceControlRig(const FText& Text, FKelFaceData& R)
{
	// "curve_data" is read against the names of the last "curve_names"; when
	// a "curve_names" follows a "curve_data", a second pass reads the data.
	od::document Document;
	if (ThreadParser().iterate(Text.Data, Text.Length, Text.Length + Padding).get(Document) != simdjson::SUCCESS)
		return false;
	od::json_type Type;
	if (Document.type().get(Type) != simdjson::SUCCESS || Type != od::json_type::object)
		return false;
	bool bNamesAfterData = false;
	bool bSeenData = false;
	int32 NumFrames = 0;
	auto ReadData = [&](od::value& Member, bool bStore)
	{
		NumFrames = 0;
		for (TArray<float>& Values : R.frameValues)
			Values.Reset();
		for (FFloatCurve& Curve : R.curves)
			Curve.FloatCurve.Keys.Reset();
		if (!KindOf(Member, Type))
			return false;
		if (Type != od::json_type::array)
			return SkipValue(Member, 1);
		return ForEachElement(Member, 1,
		                      [&](od::value& Values)
		                      {
			                      const float T = FrameTime(NumFrames++);
			                      od::json_type FrameType;
			                      if (!KindOf(Values, FrameType))
				                      return false;
			                      if (FrameType != od::json_type::array)
				                      return SkipValue(Values, 2);
			                      int32 J = 0;
			                      return ForEachElement(Values, 2,
			                                            [&](od::value& Element)
			                                            {
				                                            const int32 Slot = J++;
				                                            if (!bStore || Slot >= R.names.Num())
					                                            return SkipValue(Element, 3);
				                                            double V = 0.0;
				                                            if (!ReadNumber(Element, 3, V))
					                                            return false;
				                                            const float F = float(V);
				                                            const float Value = std::isfinite(F) ? F : 0.0f;
				                                            R.frameValues[Slot].Add(Value);
				                                            R.curves[Slot].UpdateOrAddKey(Value, T);
				                                            return true;
			                                            });
		                      });
	};
	auto Walk = [&](bool bSecondPass)
	{
		od::value Root;
		if (Document.get_value().get(Root) != simdjson::SUCCESS)
			return false;
		return ForEachMember(Root, 0,
		                     [&](std::string_view Key, od::value& Member)
		                     {
			                     if (KeyIs(Key, "curve_names") && !bSecondPass)
			                     {
				                     bNamesAfterData = bSeenData;
				                     R.names.Reset();
				                     if (!KindOf(Member, Type))
					                     return false;
				                     const bool bOk =
				                         Type != od::json_type::array
				                             ? SkipValue(Member, 1)
				                             : ForEachElement(Member, 1,
				                                              [&](od::value& Name) {
					                                              return ReadString(Name, 2, R.names.Emplace_GetRef());
				                                              });
				                     R.frameValues.SetNum(R.names.Num());
				                     R.curves.SetNum(R.names.Num());
				                     return bOk;
			                     }
			                     if (KeyIs(Key, "curve_data"))
			                     {
				                     bSeenData = true;
				                     return ReadData(Member, true);
			                     }
			                     return SkipValue(Member, 1);
		                     });
	};
	if (!Walk(false))
		return false;
	const char* Location = nullptr;
	if (Document.current_location().get(Location) != simdjson::OUT_OF_BOUNDS)
		return false;
	if (bNamesAfterData)
	{
		// Slots changed after the data was read: read it again.
		Document.rewind();
		if (!Walk(true))
			return false;
	}
	R.totalTime = float(double(NumFrames) * FrameSeconds);
	return true;
}

// ---------------------------------------------------------------------------
// Module-wide accumulations of the streamed forms: made empty when the
// library loads, destroyed when it unloads; game thread only.

FBodyAccumulation GBodyV2;
FBoneLookup GBodyV2Bones;

TArray<TArray<float>> GFaceV2FrameValues;
TArray<FFloatCurve> GFaceV2Curves;
double GFaceV2TotalTime = 0.0;
// Counts the face stream's Begin calls.
uint64 GFaceV2Stream = 0;

// ---------------------------------------------------------------------------
// The entry points on padded text.

void BodyV2(const FText& Text, const TArray<FString>& Bones)
{
	GBodyV2Bones.Prepare(Bones);
	FBodyFrame Frame;
	if (!WalkDocument(Text, ERoot::Object,
	                  [&](od::value& Root) { return ReadBodyFrame(Root, 0, GBodyV2Bones, Frame); }))
		return;
	ApplyBodyFrame(Frame, GBodyV2Bones, GBodyV2);
}

bool BodyV2Response(const FText& Text, const TArray<FString>& Bones, FKelBodyData& outBodyData, float& outTotalTime)
{
	bool bParsed = false;
	FKelBodyData R;
	{
		FBoneLookup Lookup;
		Lookup.Prepare(Bones);
		FBodyAccumulation A;
		FBodyFrame Frame;
		const bool bOk = WalkDocument(Text, ERoot::Array,
		                              [&](od::value& Root)
		                              {
			                              size_t Count = 0;
			                              if (Root.count_elements().get(Count) != simdjson::SUCCESS)
				                              return false;
			                              A.ReserveHint = int32(Count);
			                              return ForEachElement(Root, 0,
			                                                    [&](od::value& Element)
			                                                    {
				                                                    od::json_type Type;
				                                                    if (!KindOf(Element, Type))
					                                                    return false;
				                                                    if (Type != od::json_type::object)
					                                                    return SkipValue(Element, 1);
				                                                    if (!ReadBodyFrame(Element, 1, Lookup, Frame))
					                                                    return false;
				                                                    ApplyBodyFrame(Frame, Lookup, A);
				                                                    return true;
			                                                    });
		                              });
		if (bOk)
			BuildBodyRecord(std::move(A), R);
		bParsed = bOk;
	}
	outTotalTime = R.totalTime;
	outBodyData = std::move(R);
	return bParsed;
}

void FaceV2(const FText& Text)
{
	FFaceFrame Frame;
	if (!WalkDocument(Text, ERoot::Object,
	                  [&](od::value& Root) { return ReadFaceFrame(Root, 0, FaceStreamSlots, Frame); }))
		return;
	double T = 0.0;
	if (ApplyFaceFrame(Frame, GFaceV2FrameValues, GFaceV2Curves, T) && T > GFaceV2TotalTime)
		GFaceV2TotalTime = T;
}

bool FaceV2Response(const FText& Text, FKelFaceData& outBodyData, float& outTotalTime)
{
	FKelFaceData R;
	float F = 0.0f;
	FFaceFrame Frame;
	const bool bOk = WalkDocument(Text, ERoot::Array,
	                              [&](od::value& Root)
	                              {
		                              size_t Count = 0;
		                              if (Root.count_elements().get(Count) != simdjson::SUCCESS)
			                              return false;
		                              MakeFaceSlots(R, FaceSlots, int32(Count));
		                              return ForEachElement(Root, 0,
		                                                    [&](od::value& Element)
		                                                    {
			                                                    od::json_type Type;
			                                                    if (!KindOf(Element, Type))
				                                                    return false;
			                                                    if (Type != od::json_type::object)
				                                                    return SkipValue(Element, 1);
			                                                    if (!ReadFaceFrame(Element, 1, FaceSlots, Frame))
				                                                    return false;
			                                                    double T = 0.0;
			                                                    if (ApplyFaceFrame(Frame, R.frameValues, R.curves, T))
				                                                    F = float(FMath::Max(double(F), T));
			                                                    return true;
		                                                    });
	                              });
	if (!bOk)
	{
		R = FKelFaceData();
		MakeFaceSlots(R, FaceSlots, 0);
		F = 0.0f;
	}
	R.totalTime = F;
	outTotalTime = F;
	outBodyData = std::move(R);
	return bOk;
}

bool FaceControlRig(const FText& Text, FKelFaceData& faceData)
{
	FKelFaceData R;
	if (!ReadFaceControlRig(Text, R))
		return false;
	faceData = std::move(R);
	return true;
}

// ---------------------------------------------------------------------------
// The status forms: the text padded from either kind, and the reasons.

bool IsEmpty(const KelMotion::FKelMotionText& Text)
{
	return Text.Text ? Text.Text->IsEmpty() : Text.Utf8.empty();
}

// Longer as UTF-8 than the engine's 32-bit counts hold (or than the
// parser's bound): refused like a text that does not parse.
bool IsTooLong(const KelMotion::FKelMotionText& Text)
{
	return Text.Text ? !KelDM_Text::FitsUtf8(*Text.Text) : Text.Utf8.size() > KelDM_Text::MaxUtf8Bytes;
}

FText Pad(const KelMotion::FKelMotionText& Text)
{
	return Text.Text ? PadUtf16(*Text.Text) : PadUtf8(Text.Utf8);
}

// False with the reason an empty or too long text is refused; nothing
// else is checked. Answers true for a text to read.
bool Admit(const KelMotion::FKelMotionText& Text, FString& Error)
{
	if (IsEmpty(Text))
	{
		Error = TEXT("the text is empty");
		return false;
	}
	if (IsTooLong(Text))
	{
		Error = FString::Printf(TEXT("the text is longer than %llu bytes of UTF-8"),
		                        (unsigned long long)KelDM_Text::MaxUtf8Bytes);
		return false;
	}
	return true;
}

// Sets the reason a text was refused, and answers bParsed.
bool Refused(bool bParsed, ERoot Root, FString& Error)
{
	if (!bParsed)
		Error = Root == ERoot::Object ? TEXT("the text does not parse as a JSON object")
		                              : TEXT("the text does not parse as a JSON array");
	return bParsed;
}

// What the frame-array forms write for a text they refuse.
void EmptyBodyArrayRecord(FKelBodyData& outBodyData, float& outTotalTime)
{
	outTotalTime = 0.0f;
	outBodyData = FKelBodyData();
}
void EmptyFaceArrayRecord(FKelFaceData& outBodyData, float& outTotalTime)
{
	FKelFaceData R;
	MakeFaceSlots(R, FaceSlots, 0);
	outTotalTime = 0.0f;
	outBodyData = std::move(R);
}

static_assert(FaceStreamSlots == int32(std::size(KelMotion::FKelFaceV2Frame{}.Values)),
              "a face frame holds the values of every stream slot");
} // namespace

// ---------------------------------------------------------------------------

namespace KelMotion
{
void SetPieceThreshold(size_t Bytes)
{
	GPieceThreshold = Bytes;
}

// ---- Forms that tell whether the text parsed; the plain forms below
// forward to them ----

bool TryParseJsonToBodydata(const FKelMotionText& Text, FKelBodyData& bodyData, FString& Error)
{
	if (!Admit(Text, Error))
		return false;
	const bool bParsed = Text.Text ? BodyWhole(PadUtf16(*Text.Text), bodyData, nullptr, true)
	                               : BodyWholeUtf8(Text.Utf8, bodyData, nullptr, true);
	return Refused(bParsed, ERoot::Object, Error);
}
bool TryParseJsonToBodydataRecommend(const FKelMotionText& Text, FKelBodyData& bodyData, float& totalTime,
                                     FString& Error)
{
	if (!Admit(Text, Error))
		return false;
	const bool bParsed = Text.Text ? BodyWhole(PadUtf16(*Text.Text), bodyData, &totalTime, false)
	                               : BodyWholeUtf8(Text.Utf8, bodyData, &totalTime, false);
	return Refused(bParsed, ERoot::Object, Error);
}
bool TryParseJsonToBodydataV2Response(const FKelMotionText& Text, const TArray<FString>& SkeletonNoHand,
                                      FKelBodyData& outBodyData, float& outTotalTime, FString& Error)
{
	if (!Admit(Text, Error))
	{
		// An empty text leaves the outputs; any other refusal writes the
		// empty record, as a text that does not parse does.
		if (!IsEmpty(Text))
			EmptyBodyArrayRecord(outBodyData, outTotalTime);
		return false;
	}
	return Refused(BodyV2Response(Pad(Text), SkeletonNoHand, outBodyData, outTotalTime), ERoot::Array, Error);
}
bool TryParseJsonToFacedata(const FKelMotionText& Text, FKelFaceData& faceData, FString& Error)
{
	if (!Admit(Text, Error))
		return false;
	return Refused(FaceWhole(Pad(Text), faceData, nullptr, true), ERoot::Array, Error);
}
bool TryParseJsonToFacedataRecommend(const FKelMotionText& Text, FKelFaceData& faceData, float& totalTime,
                                     FString& Error)
{
	if (!Admit(Text, Error))
		return false;
	return Refused(FaceWhole(Pad(Text), faceData, &totalTime, false), ERoot::Array, Error);
}
bool TryParseJsonToFacedataV2Response(const FKelMotionText& Text, FKelFaceData& outBodyData, float& outTotalTime,
                                      FString& Error)
{
	if (!Admit(Text, Error))
	{
		if (!IsEmpty(Text))
			EmptyFaceArrayRecord(outBodyData, outTotalTime);
		return false;
	}
	return Refused(FaceV2Response(Pad(Text), outBodyData, outTotalTime), ERoot::Array, Error);
}
bool TryParseJsonToFaceControlRigData(const FKelMotionText& Text, FKelFaceData& faceData, FString& Error)
{
	if (!Admit(Text, Error))
		return false;
	return Refused(FaceControlRig(Pad(Text), faceData), ERoot::Object, Error);
}

// ---- The plain forms ----

void ParseJsonToBodydata(const FKelMotionText& Text, FKelBodyData& bodyData)
{
	FString Error;
	TryParseJsonToBodydata(Text, bodyData, Error);
}
void ParseJsonToBodydataRecommend(const FKelMotionText& Text, FKelBodyData& bodyData, float& totalTime)
{
	FString Error;
	TryParseJsonToBodydataRecommend(Text, bodyData, totalTime, Error);
}

void BeginParseJsonToBodydataV2()
{
	GBodyV2.Reset();
}
void ParseJsonToBodydataV2(const FKelMotionText& Text, const TArray<FString>& SkeletonNoHand)
{
	FString Error;
	if (Admit(Text, Error))
		BodyV2(Pad(Text), SkeletonNoHand);
}
void EndParseJsonToBodydataV2(FKelBodyData& outBodyData, float& outTotalTime)
{
	FKelBodyData R;
	BuildBodyRecordCopy(GBodyV2, R);
	outTotalTime = R.totalTime;
	outBodyData = std::move(R);
}
void ParseJsonToBodydataV2Response(const FKelMotionText& Text, const TArray<FString>& SkeletonNoHand,
                                   FKelBodyData& outBodyData, float& outTotalTime)
{
	FString Error;
	TryParseJsonToBodydataV2Response(Text, SkeletonNoHand, outBodyData, outTotalTime, Error);
}

void ParseJsonToFacedata(const FKelMotionText& Text, FKelFaceData& faceData)
{
	FString Error;
	TryParseJsonToFacedata(Text, faceData, Error);
}
void ParseJsonToFacedataRecommend(const FKelMotionText& Text, FKelFaceData& faceData, float& totalTime)
{
	FString Error;
	TryParseJsonToFacedataRecommend(Text, faceData, totalTime, Error);
}

void BeginParseJsonToFacedataV2()
{
	GFaceV2FrameValues.Empty();
	GFaceV2Curves.Empty();
	GFaceV2FrameValues.SetNum(FaceStreamSlots);
	GFaceV2Curves.SetNum(FaceStreamSlots);
	GFaceV2TotalTime = 0.0;
	++GFaceV2Stream;
}
void ParseJsonToFacedataV2(const FKelMotionText& Text)
{
	FString Error;
	if (Admit(Text, Error))
		FaceV2(Pad(Text));
}
void EndParseJsonToFacedataV2(FKelFaceData& outBodyData, float& outTotalTime)
{
	FKelFaceData R;
	R.curves = GFaceV2Curves;
	R.frameValues = GFaceV2FrameValues;
	R.totalTime = float(GFaceV2TotalTime);
	outTotalTime = R.totalTime;
	outBodyData = std::move(R);
}
void ParseJsonToFacedataV2Response(const FKelMotionText& Text, FKelFaceData& outBodyData, float& outTotalTime)
{
	FString Error;
	TryParseJsonToFacedataV2Response(Text, outBodyData, outTotalTime, Error);
}
void ParseJsonToFaceControlRigData(const FKelMotionText& Text, FKelFaceData& faceData)
{
	FString Error;
	TryParseJsonToFaceControlRigData(Text, faceData, Error);
}

// ---- Frame documents apart from the accumulation ----

bool ReadBodydataV2Frame(const FKelMotionText& Text, const TArray<FString>& SkeletonNoHand, FKelBodyV2Frame& Frame,
                         FString& Error)
{
	Frame = FKelBodyV2Frame();
	if (!Admit(Text, Error))
		return false;
	// Each thread keeps its lookup, as the stream keeps GBodyV2Bones.
	thread_local FBoneLookup Lookup;
	Lookup.Prepare(SkeletonNoHand);
	FBodyFrame Read;
	if (!WalkDocument(Pad(Text), ERoot::Object, [&](od::value& Root) { return ReadBodyFrame(Root, 0, Lookup, Read); }))
		return Refused(false, ERoot::Object, Error);
	Frame.bHasIndex = Read.bHasIndex;
	Frame.Index = Read.Index;
	Frame.bHasPos = Read.bHasPos;
	std::memcpy(Frame.Pos, Read.Pos, sizeof(Frame.Pos));
	Frame.Bones = SkeletonNoHand;
	const int32 Num = SkeletonNoHand.Num();
	Frame.HasRotation.SetNumZeroed(Num);
	Frame.Rotations.SetNum(Num);
	for (int32 I = 0; I < Num; ++I)
	{
		const int32 Id = Lookup.DistinctOf(I);
		if (Id < 0 || Lookup.Stamps[size_t(Id)] != Lookup.Stamp)
			continue;
		Frame.HasRotation[I] = 1;
		Frame.Rotations[I] = Lookup.Rotations[size_t(Id)];
	}
	return true;
}

bool ReadFacedataV2Frame(const FKelMotionText& Text, FKelFaceV2Frame& Frame, FString& Error)
{
	Frame = FKelFaceV2Frame();
	if (!Admit(Text, Error))
		return false;
	FFaceFrame Read;
	if (!WalkDocument(Pad(Text), ERoot::Object,
	                  [&](od::value& Root) { return ReadFaceFrame(Root, 0, FaceStreamSlots, Read); }))
		return Refused(false, ERoot::Object, Error);
	Frame.bHasIndex = Read.bHasIndex;
	Frame.Index = Read.Index;
	Frame.NumValues = Read.NumValues;
	std::memcpy(Frame.Values, Read.Values, sizeof(Frame.Values));
	return true;
}

float ApplyBodydataV2Frame(const FKelBodyV2Frame& Frame)
{
	// The frame's rotations go back into the stream's lookup as if its own
	// read had just filled them.
	GBodyV2Bones.Prepare(Frame.Bones);
	const uint64 Stamp = ++GBodyV2Bones.Stamp;
	for (int32 I = 0; I < Frame.Bones.Num(); ++I)
	{
		const int32 Id = GBodyV2Bones.DistinctOf(I);
		if (Id < 0 || !Frame.HasRotation[I])
			continue;
		GBodyV2Bones.Stamps[size_t(Id)] = Stamp;
		GBodyV2Bones.Rotations[size_t(Id)] = Frame.Rotations[I];
	}
	FBodyFrame Read;
	Read.bHasIndex = Frame.bHasIndex;
	Read.Index = Frame.Index;
	Read.bHasPos = Frame.bHasPos;
	std::memcpy(Read.Pos, Frame.Pos, sizeof(Read.Pos));
	ApplyBodyFrame(Read, GBodyV2Bones, GBodyV2);
	return float(GBodyV2.TotalTime);
}

float ApplyFacedataV2Frame(const FKelFaceV2Frame& Frame)
{
	FFaceFrame Read;
	Read.bHasIndex = Frame.bHasIndex;
	Read.Index = Frame.Index;
	Read.NumValues = Frame.NumValues;
	std::memcpy(Read.Values, Frame.Values, sizeof(Read.Values));
	double T = 0.0;
	if (ApplyFaceFrame(Read, GFaceV2FrameValues, GFaceV2Curves, T) && T > GFaceV2TotalTime)
		GFaceV2TotalTime = T;
	return float(GFaceV2TotalTime);
}

uint64 GetBodydataV2Stream()
{
	return GBodyV2.Generation;
}
uint64 GetFacedataV2Stream()
{
	return GFaceV2Stream;
}
} // namespace KelMotion
