#include "Motion/KelMotionFaceWhole.h"

#include "Motion/KelMotionFace.h"
#include "Motion/KelMotionParserState.h"
#include "Motion/KelMotionScan.h"
#include "Motion/KelMotionValues.h"
#include "Motion/KelMotionWalk.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace KelMotion::Detail
{
namespace
{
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

// UpdateOrAddKey for frames that arrive in time order: a key later than the
// last by more than the tolerance is appended here, in line; any other
// goes through the curve.
inline void AddLaterKey(FRichCurve& Curve, float T, float W)
{
	if (!Curve.Keys.IsEmpty() && T - Curve.Keys.Last().Time > KINDA_SMALL_NUMBER)
		Curve.Keys.Emplace(T, W);
	else
		Curve.UpdateOrAddKey(T, W);
}

// The first Num percent values of one whole-motion frame at time T; R has
// at least Num slots (MakeFaceSlots).
inline void AddWholeFrame(FKelFaceData& R, const double* Values, int32 Num, float T)
{
	check(Num <= R.frameValues.Num() && Num <= R.curves.Num());
	TArray<float>* const Weights = R.frameValues.GetData();
	FFloatCurve* const Curves = R.curves.GetData();
	for (int32 Slot = 0; Slot < Num; ++Slot)
	{
		const float W = WholeWeight(Values[Slot]);
		Weights[Slot].Add(W);
		AddLaterKey(Curves[Slot].FloatCurve, T, W);
	}
}

// Frames of a whole face document up to which one frame's time is later
// than the one before by more than the key tolerance in single precision:
// below 2^19 s a float's spacing is under a frame's 1/30 s less the
// tolerance, so each frame's keys land after the last ones.
constexpr int32 MaxInPlaceFrames = 1 << 22;

// The record of a compact whole face document, filled in place in frame
// order: every slot's weights and keys are sized for all the frames up
// front and written through pointers, with a count per slot (a frame of
// fewer values leaves the later slots short). Keys are appended, which
// is what UpdateOrAddKey does with frame times that grow by more than the
// tolerance (see MaxInPlaceFrames). Close trims each slot to its count.
class FFaceColumns
{
public:
	FFaceColumns(FKelFaceData& R, int32 Frames)
	{
		check(Frames <= MaxInPlaceFrames);
		MakeFaceSlots(R, FaceSlots, 0);
		for (int32 Slot = 0; Slot < FaceSlots; ++Slot)
		{
			R.frameValues[Slot].SetNumUninitialized(Frames);
			R.curves[Slot].FloatCurve.Keys.SetNumUninitialized(Frames);
			Weights[Slot] = R.frameValues[Slot].GetData();
			Keys[Slot] = R.curves[Slot].FloatCurve.Keys.GetData();
		}
		Capacity = Frames;
	}

	// The first Num percent values of the next frame, at time T; false when
	// there are more frames than the columns were sized for.
	FORCEINLINE bool Add(const double* Values, int32 Num, float T)
	{
		if (Num > 0 && Counts[0] >= Capacity)
			return false;
		for (int32 Slot = 0; Slot < Num; ++Slot)
		{
			const float W = WholeWeight(Values[Slot]);
			const int32 At = Counts[Slot]++;
			Weights[Slot][At] = W;
			Keys[Slot][At] = FRichCurveKey(T, W);
		}
		return true;
	}

	void Close(FKelFaceData& R) const
	{
		for (int32 Slot = 0; Slot < FaceSlots; ++Slot)
		{
			R.frameValues[Slot].SetNum(Counts[Slot], false);
			R.curves[Slot].FloatCurve.Keys.SetNum(Counts[Slot], false);
		}
	}

private:
	float* Weights[FaceSlots] = {};
	FRichCurveKey* Keys[FaceSlots] = {};
	// Slot 0 has the most values: every frame with any value fills it.
	int32 Counts[FaceSlots] = {};
	int32 Capacity = 0;
};

// How ReadCompactFrames ended.
enum class EFrames : uint8
{
	Done,     // past the frame array's closing bracket
	Stopped,  // at P, where the rest of the text may let it go on
	Malformed // not the compact spelling
};

// Where ReadCompactFrames is in the frame array.
enum class EAt : uint8
{
	First,    // past its opening bracket
	Frame,    // past a comma
	Separator // past a frame
};

// Reads a compact whole face document's frames from P, at At, into
// Columns, until the frame array's closing bracket. A frame is read only
// where it starts below Limit (at most End), and its numbers only where
// they do (reads stay below Limit + 64). Stops where a frame or a
// separator is not whole before End or Limit, leaving P and At there to
// go on from with more text.
EFrames ReadCompactFrames(const char*& P, const char* End, const char* Limit, FFaceColumns& Columns, int32& Frame,
                          EAt& At)
{
	for (;;)
	{
		P = SkipShortSpace(P, End);
		if (P >= End)
			return EFrames::Stopped;
		if (At != EAt::Frame && *P == ']')
		{
			++P;
			return EFrames::Done;
		}
		if (At == EAt::Separator)
		{
			if (*P != ',')
				return EFrames::Malformed;
			++P;
			At = EAt::Frame;
			continue;
		}
		double Values[FaceSlots];
		int32 Num = 0;
		const char* After = nullptr;
		if (P >= Limit || !ReadCompactNumbers(P, Values, FaceSlots, Num, nullptr, &After, Limit) ||
		    !Columns.Add(Values, Num, FrameTime(Frame)))
			return EFrames::Stopped;
		++Frame;
		P = After;
		At = EAt::Separator;
	}
}

// The text the compact face reader goes through: a padded text, read in
// place; a caller's bytes (Readable = Length), read in place up to 128
// bytes before their end and from there on from a padded copy in Tail; or
// engine text through a moving window of its UTF-8. More moves on to the
// next part, keeping the text from P.
class FFaceText
{
public:
	FFaceText(const FPaddedText& Text, std::vector<char>& InTail) : Tail(&InTail)
	{
		const bool bPadded = Text.Readable >= Text.Length + Padding;
		Adopt(Text, bPadded ? Text.Data + Text.Length : Text.Data + (Text.Readable > 128 ? Text.Readable - 128 : 0));
		bLast = bPadded;
	}
	explicit FFaceText(FUtf16Window& InWindow) : Window(&InWindow)
	{
		Adopt(Window->Text(), nullptr);
		bLast = Window->AtEnd();
	}

	const char* Begin() const { return Data; }
	const char* End() const { return Stop; }
	const char* Limit() const { return Safe; }

	// Frames in the whole text: the opening brackets after the first.
	int32 CountFrames(const char* P, const FString* Engine) const
	{
		int32 Count = 0;
		if (Engine)
		{
			const TCHAR* const Chars = **Engine;
			for (int32 I = 0; I < Engine->Len(); ++I)
				Count += Chars[I] == TEXT('[');
		}
		else
			for (const char* C = P; C < Stop; ++C)
				Count += *C == '[';
		return Engine ? Count - 1 : Count;
	}

	// The next part of the text, from P on; false when there is none.
	bool More(const char*& P)
	{
		if (bLast)
			return false;
		if (Window)
		{
			if (!Window->Refill(P))
				return false;
			Adopt(Window->Text(), nullptr);
			bLast = Window->AtEnd();
			return true;
		}
		const size_t Rest = P < Stop ? size_t(Stop - P) : 0;
		Tail->resize(Rest + Padding);
		std::copy(P, P + Rest, Tail->data());
		std::memset(Tail->data() + Rest, 0, Padding);
		P = Tail->data();
		Adopt(FPaddedText{P, Rest, Rest + Padding}, nullptr);
		bLast = true;
		return true;
	}

private:
	// Limit null: the whole part is padded.
	void Adopt(const FPaddedText& Text, const char* Limit)
	{
		Data = Text.Data;
		Stop = Text.Data + Text.Length;
		Safe = Limit ? Limit : Stop;
	}

	std::vector<char>* Tail = nullptr;
	FUtf16Window* Window = nullptr;
	const char* Data = nullptr;
	const char* Stop = nullptr;
	const char* Safe = nullptr;
	bool bLast = false;
};

// Past the blanks at P, across parts of the text; false when only blanks
// are left.
bool NextToken(FFaceText& Text, const char*& P)
{
	for (;;)
	{
		P = SkipBlanks(P, Text.End());
		if (P < Text.End())
			return true;
		if (!Text.More(P))
			return false;
	}
}

// The common spelling of a whole face document, read straight from the
// text: an array of compact number arrays (see ReadCompactNumbers), blanks
// between tokens allowed. Such text is well-formed and plain ASCII, so the
// parser's checks have nothing to add. Engine is the engine text Text goes
// through, if any. True when the text is exactly that and R then holds
// what ReadFaceWhole gives; false leaves the document to ReadFaceWhole.
bool ReadCompactFaceWhole(FFaceText& Text, const FString* Engine, FKelFaceData& R, bool bNames)
{
	const char* P = Text.Begin();
	if (!NextToken(Text, P) || *P++ != '[')
		return false;
	const int32 Count = Text.CountFrames(P, Engine);
	if (Count > MaxInPlaceFrames)
		return false;
	if (bNames)
		R.names = FaceCurveNames();
	FFaceColumns Columns(R, Count < 0 ? 0 : Count);
	int32 Frame = 0;
	EAt At = EAt::First;
	for (;;)
	{
		const EFrames Read = ReadCompactFrames(P, Text.End(), Text.Limit(), Columns, Frame, At);
		if (Read == EFrames::Done)
			break;
		if (Read == EFrames::Malformed || !Text.More(P))
			return false;
	}
	if (NextToken(Text, P))
		return false;
	Columns.Close(R);
	R.totalTime = float(double(Frame) * FrameSeconds);
	return true;
}

// One frame of a whole-motion document at time T: its first 51 numbers
// (another kind reads 0); a frame that is not an array counts as empty.
bool ReadWholeFrame(od::value& Values, float T, FKelFaceData& R)
{
	double Compact[FaceSlots];
	int32 NumCompact = 0;
	if (ReadCompactNumbers(Values.raw_json_token().data(), Compact, FaceSlots, NumCompact))
	{
		AddWholeFrame(R, Compact, NumCompact, T);
		return true;
	}
	int32 Slot = 0;
	return ForEachElementOfArray(Values, 1,
	                             [&](od::value& Element)
	                             {
		                             if (Slot >= FaceSlots)
			                             return SkipValue(Element, 2);
		                             double V = 0.0;
		                             if (!ReadNumber(Element, 2, V))
			                             return false;
		                             const float W = WholeWeight(V);
		                             R.frameValues[Slot].Add(W);
		                             R.curves[Slot++].UpdateOrAddKey(W, T);
		                             return true;
	                             });
}

bool ReadFaceWhole(FParserState& S, const FPaddedText& Text, FKelFaceData& R, bool bNames)
{
	auto ReadFrames = [&](od::value& Root)
	{
		size_t Count = 0;
		if (Root.count_elements().get(Count) != simdjson::SUCCESS)
			return false;
		if (bNames)
			R.names = FaceCurveNames();
		MakeFaceSlots(R, FaceSlots, int32(Count));
		int32 Frame = 0;
		const bool bOk =
		    ForEachElement(Root, 0, [&](od::value& Values) { return ReadWholeFrame(Values, FrameTime(Frame++), R); });
		R.totalTime = float(double(Frame) * FrameSeconds);
		return bOk;
	};
	return WalkDocument(S.OnDemand, Text, ERoot::Array, ReadFrames);
}

} // namespace

bool FaceWholeUtf8(FParserState& S, std::string_view Utf8, FKelFaceData& faceData, float* totalTime, bool bNames)
{
	std::string_view InPlace = Utf8;
	if (InPlace.rfind("\xEF\xBB\xBF", 0) == 0)
		InPlace.remove_prefix(3);
	FKelFaceData R;
	FFaceText Text(FPaddedText{InPlace.data(), InPlace.size(), InPlace.size()}, S.Piece);
	if (!ReadCompactFaceWhole(Text, nullptr, R, bNames))
	{
		R = FKelFaceData();
		if (!ReadFaceWhole(S, PadUtf8(S.Text, Utf8), R, bNames))
			return false;
	}
	return Deliver(R, faceData, totalTime);
}

bool FaceWholeUtf16(FParserState& S, const FString& Utf16, size_t WindowUnits, FKelFaceData& faceData, float* totalTime,
                    bool bNames)
{
	FKelFaceData R;
	bool bRead = false;
	{
		FUtf16Window Window(S.Text, Utf16, WindowUnits);
		FFaceText Text(Window);
		bRead = ReadCompactFaceWhole(Text, &Utf16, R, bNames);
	}
	if (!bRead)
	{
		R = FKelFaceData();
		if (!ReadFaceWhole(S, PadUtf16(S.Text, Utf16), R, bNames))
			return false;
	}
	return Deliver(R, faceData, totalTime);
}

} // namespace KelMotion::Detail
