// Conversions between engine text (TCHAR, UTF-16 code units), UTF-8 and
// narrow (7-bit) text, in the engine's forms.
//
// Scoped conversions: FTCHARToUTF8 and FUTF8ToTCHAR (and FTCHARToANSI,
// FANSIToTCHAR) convert at construction and own the result; Get() is the
// converted text, NUL-terminated, valid while the object lives; Length() is
// its length in code units of the result, without the NUL. They are neither
// copyable nor movable. Each takes a NUL-terminated source, a source and its
// length (which may hold NULs; they are converted like other characters), or
// for FTCHARToUTF8 a character range (an FString). A null source converts to
// the empty text. Results of up to DEFAULT_STRING_CONVERSION_SIZE code units
// live inside the object; longer ones on the heap.
//
// TCHAR_TO_UTF8(Str), UTF8_TO_TCHAR(Str), TCHAR_TO_ANSI(Str), ANSI_TO_TCHAR(Str)
// make a temporary conversion: the pointer is valid until the end of the full
// expression that holds the macro (pass it to a call, never keep it).
//
// StringCast<To>(Str) and StringCast<To>(Str, Len): a conversion object of
// the From/To pair (TCHAR, ANSICHAR, UTF8CHAR), or, when the two types are
// the same encoding, a TStringPointer that points at the source without a
// copy (the source must outlive it). A char* source is narrow text: cast
// UTF-8 bytes to UTF8CHAR* first.
//
// The converters' statics (FTCHARToUTF8_Convert, FUTF8ToTCHAR_Convert)
// convert into a buffer of the caller's: ConvertedLength(Source, SourceLen)
// is the exact length of the result; Convert(Dest, DestLen, Source,
// SourceLen) writes it without a NUL.
//
// Encoding rules:
//  - UTF-16 to UTF-8: a surrogate pair becomes one 4-byte sequence; a lone
//    surrogate becomes U+FFFD (EF BF BD).
//  - UTF-8 to UTF-16: an ill-formed sequence becomes U+FFFD, one per maximal
//    ill-formed subpart (overlong forms, encoded surrogates and values past
//    U+10FFFF are ill-formed); a 4-byte sequence becomes a surrogate pair.
//  - narrow text: code units below 0x80 are kept; every other one becomes
//    '?' (UNICODE_BOGUS_CHAR_CODEPOINT).
//  - runs of pure ASCII take a vectorised path (motion documents are
//    megabytes of ASCII).
//
// Host extensions (KEL_HOST_EXTENSIONS): StringConv::AppendUtf8 /
// AppendUtf16 / Utf8Length work on standard strings, ToLowerAscii
// / ToUpperAscii fold ASCII letters; tools and tests use them, engine
// modules do not see them.
#pragma once

#include "CoreTypes.h"

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#ifndef DEFAULT_STRING_CONVERSION_SIZE
#define DEFAULT_STRING_CONVERSION_SIZE 128u
#endif
#define UNICODE_BOGUS_CHAR_CODEPOINT '?'

#if defined(KEL_HOST_EXTENSIONS)
namespace StringConv
{
// Appends the UTF-16 form of UTF-8 bytes to Out.
HOST_API void AppendUtf8(std::u16string& Out, const char* Utf8, size_t NumBytes);
// Appends the UTF-8 form of UTF-16 code units to Out.
HOST_API void AppendUtf16(std::string& Out, const char16_t* Chars, size_t NumChars);
// Number of UTF-8 bytes AppendUtf16 would produce.
HOST_API size_t Utf8Length(const char16_t* Chars, size_t NumChars);
// True when every byte is below 0x80.

inline TCHAR ToLowerAscii(TCHAR C)
{
	return (C >= u'A' && C <= u'Z') ? TCHAR(C + 32) : C;
}
inline TCHAR ToUpperAscii(TCHAR C)
{
	return (C >= u'a' && C <= u'z') ? TCHAR(C - 32) : C;
}
} // namespace StringConv
#endif

// UTF-16 to UTF-8. The result type is ANSICHAR (the bytes are UTF-8).
class HOST_API FTCHARToUTF8_Convert
{
public:
	using FromType = TCHAR;
	using ToType = ANSICHAR;

	static int32 ConvertedLength(const TCHAR* Source, int32 SourceLen);
	// The bytes written, or -1 when the whole result does not fit in DestLen
	// (Dest then holds a prefix of it).
	static int32 Convert(ANSICHAR* Dest, int32 DestLen, const TCHAR* Source, int32 SourceLen);
	static int32 Convert(UTF8CHAR* Dest, int32 DestLen, const TCHAR* Source, int32 SourceLen)
	{
		return Convert(reinterpret_cast<ANSICHAR*>(Dest), DestLen, Source, SourceLen);
	}
};

// UTF-8 (given as UTF8CHAR or, the legacy form, ANSICHAR) to UTF-16.
class HOST_API FUTF8ToTCHAR_Convert
{
public:
	using FromType = UTF8CHAR;
	using ToType = TCHAR;

	static int32 ConvertedLength(const ANSICHAR* Source, int32 SourceLen);
	static int32 ConvertedLength(const UTF8CHAR* Source, int32 SourceLen)
	{
		return ConvertedLength(reinterpret_cast<const ANSICHAR*>(Source), SourceLen);
	}
	// Writes at most DestLen code units.
	static void Convert(TCHAR* Dest, int32 DestLen, const ANSICHAR* Source, int32 SourceLen);
	static void Convert(TCHAR* Dest, int32 DestLen, const UTF8CHAR* Source, int32 SourceLen)
	{
		Convert(Dest, DestLen, reinterpret_cast<const ANSICHAR*>(Source), SourceLen);
	}
};

// The generic converter of one encoding pair; specialised below for the
// pairs the host supports.
template <typename From, typename To> class TStringConvert;

template <> class TStringConvert<TCHAR, UTF8CHAR>
{
public:
	using FromType = TCHAR;
	using ToType = UTF8CHAR;
	static int32 ConvertedLength(const TCHAR* Source, int32 SourceLen)
	{
		return FTCHARToUTF8_Convert::ConvertedLength(Source, SourceLen);
	}
	static void Convert(UTF8CHAR* Dest, int32 DestLen, const TCHAR* Source, int32 SourceLen)
	{
		FTCHARToUTF8_Convert::Convert(Dest, DestLen, Source, SourceLen);
	}
};

template <> class TStringConvert<UTF8CHAR, TCHAR>
{
public:
	using FromType = UTF8CHAR;
	using ToType = TCHAR;
	static int32 ConvertedLength(const UTF8CHAR* Source, int32 SourceLen)
	{
		return FUTF8ToTCHAR_Convert::ConvertedLength(Source, SourceLen);
	}
	static void Convert(TCHAR* Dest, int32 DestLen, const UTF8CHAR* Source, int32 SourceLen)
	{
		FUTF8ToTCHAR_Convert::Convert(Dest, DestLen, Source, SourceLen);
	}
};

// Narrow text: one code unit each way, '?' for what does not fit in 7 bits.
template <typename From, typename To> class TNarrowStringConvert
{
public:
	using FromType = From;
	using ToType = To;
	static int32 ConvertedLength(const From*, int32 SourceLen) { return SourceLen; }
	static void Convert(To* Dest, int32 DestLen, const From* Source, int32 SourceLen)
	{
		const int32 Num = DestLen < SourceLen ? DestLen : SourceLen;
		for (int32 I = 0; I < Num; ++I)
		{
			const auto C = static_cast<std::make_unsigned_t<From>>(Source[I]);
			Dest[I] = C < 0x80 ? To(C) : To(UNICODE_BOGUS_CHAR_CODEPOINT);
		}
	}
};
template <> class TStringConvert<TCHAR, ANSICHAR> : public TNarrowStringConvert<TCHAR, ANSICHAR>
{
};
template <> class TStringConvert<ANSICHAR, TCHAR> : public TNarrowStringConvert<ANSICHAR, TCHAR>
{
};
template <> class TStringConvert<UTF8CHAR, ANSICHAR> : public TNarrowStringConvert<UTF8CHAR, ANSICHAR>
{
};
template <> class TStringConvert<ANSICHAR, UTF8CHAR> : public TNarrowStringConvert<ANSICHAR, UTF8CHAR>
{
};

namespace StringConvDetail
{
template <typename CharType> int32 NulTerminatedLength(const CharType* Str)
{
	return Str ? int32(std::char_traits<CharType>::length(Str)) : 0;
}

// A contiguous run of FromType characters: *Range gives its characters and
// Range.Len() their number (FString).
template <typename RangeType, typename FromType, typename = void> struct TIsCharRangeOf : std::false_type
{
};
template <typename RangeType, typename FromType>
struct TIsCharRangeOf<
    RangeType, FromType,
    std::void_t<decltype(*std::declval<const RangeType&>()), decltype(std::declval<const RangeType&>().Len())>>
    : std::bool_constant<!std::is_pointer_v<RangeType> &&
                         std::is_convertible_v<decltype(*std::declval<const RangeType&>()), const FromType*> &&
                         std::is_convertible_v<decltype(std::declval<const RangeType&>().Len()), int32>>
{
};

// Whether the converter takes SrcType characters.
template <typename Converter, typename SrcType, typename = void> struct TConverterTakes : std::false_type
{
};
template <typename Converter, typename SrcType>
struct TConverterTakes<Converter, SrcType,
                       std::void_t<decltype(Converter::ConvertedLength(std::declval<const SrcType*>(), 0))>>
    : std::true_type
{
};
} // namespace StringConvDetail

// Converts at construction and owns the result (see the top of this file).
template <typename Converter, int32 DefaultConversionSize = DEFAULT_STRING_CONVERSION_SIZE>
class TStringConversion : private Converter
{
public:
	using FromType = typename Converter::FromType;
	using ToType = typename Converter::ToType;

	template <typename SrcType, std::enable_if_t<StringConvDetail::TConverterTakes<Converter, SrcType>::value, int> = 0>
	explicit TStringConversion(const SrcType* Source)
	{
		Init(Source, StringConvDetail::NulTerminatedLength(Source));
	}
	template <typename SrcType, std::enable_if_t<StringConvDetail::TConverterTakes<Converter, SrcType>::value, int> = 0>
	TStringConversion(const SrcType* Source, int32 SourceLen)
	{
		Init(Source, Source ? SourceLen : 0);
	}
	template <typename RangeType,
	          std::enable_if_t<StringConvDetail::TIsCharRangeOf<std::remove_cv_t<std::remove_reference_t<RangeType>>,
	                                                            FromType>::value,
	                           int> = 0>
	explicit TStringConversion(const RangeType& Source)
	{
		Init(static_cast<const FromType*>(*Source), int32(Source.Len()));
	}

	TStringConversion(const TStringConversion&) = delete;
	TStringConversion(TStringConversion&&) = delete;
	TStringConversion& operator=(const TStringConversion&) = delete;
	TStringConversion& operator=(TStringConversion&&) = delete;

	const ToType* Get() const { return Ptr; }
	int32 Length() const { return StringLength; }

private:
	template <typename SrcType> void Init(const SrcType* Source, int32 SourceLen)
	{
		if (SourceLen < 0)
			SourceLen = 0;
		StringLength = SourceLen > 0 ? Converter::ConvertedLength(Source, SourceLen) : 0;
		if (StringLength + 1 > int32(DefaultConversionSize))
		{
			Heap.reset(new ToType[size_t(StringLength) + 1]);
			Ptr = Heap.get();
		}
		if (StringLength > 0)
			Converter::Convert(Ptr, StringLength, Source, SourceLen);
		Ptr[StringLength] = ToType(0);
	}

	ToType Inline[DefaultConversionSize];
	std::unique_ptr<ToType[]> Heap;
	ToType* Ptr = Inline;
	int32 StringLength = 0;
};

// The source as it is, for a StringCast between equal encodings.
template <typename InFromType, typename InToType = InFromType> class TStringPointer
{
public:
	using FromType = InFromType;
	using ToType = InToType;

	explicit TStringPointer(const FromType* Source) : Ptr(reinterpret_cast<const ToType*>(Source)) {}
	TStringPointer(const FromType* Source, int32 SourceLen)
	    : Ptr(reinterpret_cast<const ToType*>(Source)), StringLength(SourceLen)
	{
	}
	TStringPointer(const TStringPointer&) = delete;
	TStringPointer& operator=(const TStringPointer&) = delete;
	TStringPointer(TStringPointer&&) = default;

	// Not NUL-terminated when made from a length that stops short of one.
	const ToType* Get() const { return Ptr; }
	int32 Length() const
	{
		if (StringLength < 0)
			StringLength = StringConvDetail::NulTerminatedLength(Ptr);
		return StringLength;
	}

private:
	const ToType* Ptr;
	mutable int32 StringLength = -1;
};

using FTCHARToUTF8 = TStringConversion<FTCHARToUTF8_Convert>;
using FUTF8ToTCHAR = TStringConversion<FUTF8ToTCHAR_Convert>;
using FTCHARToANSI = TStringConversion<TStringConvert<TCHAR, ANSICHAR>>;
using FANSIToTCHAR = TStringConversion<TStringConvert<ANSICHAR, TCHAR>>;

#define TCHAR_TO_UTF8(str) (ANSICHAR*)FTCHARToUTF8((const TCHAR*)(str)).Get()
#define UTF8_TO_TCHAR(str) (TCHAR*)FUTF8ToTCHAR((const ANSICHAR*)(str)).Get()
#define TCHAR_TO_ANSI(str) (ANSICHAR*)FTCHARToANSI((const TCHAR*)(str)).Get()
#define ANSI_TO_TCHAR(str) (TCHAR*)FANSIToTCHAR((const ANSICHAR*)(str)).Get()

template <typename To, int32 DefaultConversionSize = DEFAULT_STRING_CONVERSION_SIZE, typename From>
auto StringCast(const From* Str)
{
	if constexpr (std::is_same_v<From, To>)
		return TStringPointer<From, To>(Str);
	else
		return TStringConversion<TStringConvert<From, To>, DefaultConversionSize>(Str);
}

template <typename To, int32 DefaultConversionSize = DEFAULT_STRING_CONVERSION_SIZE, typename From>
auto StringCast(const From* Str, int32 Len)
{
	if constexpr (std::is_same_v<From, To>)
		return TStringPointer<From, To>(Str, Len);
	else
		return TStringConversion<TStringConvert<From, To>, DefaultConversionSize>(Str, Len);
}
