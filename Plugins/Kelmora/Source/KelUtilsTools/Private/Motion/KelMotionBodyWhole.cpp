#include "Motion/KelMotionBodyWhole.h"

#include "Motion/KelMotionParserState.h"
#include "Motion/KelMotionScan.h"
#include "Motion/KelMotionStrings.h"
#include "Motion/KelMotionValues.h"

#include <cstring>
#include <string>
#include <vector>

namespace KelMotion::Detail
{
namespace
{
// UpdateOrAddKey for rotations that arrive in time order: a key later than
// the last by more than the tolerance is appended here, in line (the keys
// being in time order, it is then after the first too); any other goes
// through the curve.
inline void AddLaterKey(FKelQuatCurve& Curve, float T, const FQuat4d& Rotation)
{
	if (!Curve.Keys.IsEmpty() && T - Curve.Keys.Last().Time > KeyTolerance)
		Curve.Keys.Emplace(T, Rotation);
	else
		Curve.UpdateOrAddKey(T, Rotation, KeyTolerance);
}

// Rotations read from the text and not yet added: a batch is read first
// and then converted and added, so that one rotation's conversion (a
// chain of divisions and a square root) overlaps the next ones' instead of
// waiting for the reading in between.
struct FRotationBatch
{
	static constexpr int32 Size = 32;
	double Q[Size][4];
	int32 Num = 0;

	// Converts and adds the batch's rotations, for frames from Frame on.
	void Flush(TArray<FQuat4d>& Rotations, FKelQuatCurve& Curve, int32& Frame)
	{
		for (int32 I = 0; I < Num; ++I)
		{
			const FQuat4d Rotation = RotationOf(Q[I][0], Q[I][1], Q[I][2], Q[I][3]);
			Rotations.Add(Rotation);
			AddLaterKey(Curve, FrameTime(Frame++), Rotation);
		}
		Num = 0;
	}
};

// The common spelling of a "rotas" array, read straight from the text: an
// array of compact letter objects (see ReadCompactLetters) without blanks.
// True when the text is exactly that; the array is then left to the
// enclosing iteration to step over. The first bone's count sizes the
// arrays of the bones after it.
// With EndOut, where the array ends goes there; with Limit, an array that
// reaches it is not the common spelling.
bool ReadCompactRotas(const char* P, TArray<FQuat4d>& Rotations, FKelQuatCurve& Curve, int32& ReserveHint,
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
	FRotationBatch Batch;
	P = SkipSpace(P, Limit);
	if (*P != ']')
		for (;;)
		{
			if (Limit && P >= Limit)
				return false;
			double(&Q)[4] = Batch.Q[Batch.Num];
			Q[0] = Q[1] = Q[2] = Q[3] = 0.0;
			if (!ReadCompactLetters(P, Q, &P, Limit))
				return false;
			if (++Batch.Num == FRotationBatch::Size)
				Batch.Flush(Rotations, Curve, Frame);
			P = SkipSpace(P, Limit);
			if (*P == ',')
				P = SkipSpace(P + 1, Limit);
			else if (*P == ']')
				break;
			else
				return false;
		}
	Batch.Flush(Rotations, Curve, Frame);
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

// A bone read straight from the text.
struct FCompactBone
{
	FString Name;
	// Keys and string values with escapes, decoded.
	std::string KeyScratch, Scratch;
	TArray<FQuat4d> Rotations;
	FKelQuatCurve Curve;
};

// "key" : at P, a string (decoded into Scratch when it has escapes); P
// ends at the value.
bool ReadCompactKey(const char*& P, const char* Limit, std::string& Scratch, std::string_view& Key)
{
	const char* KeyEnd = P;
	if (ReadStringToken(KeyEnd, Limit, Scratch, Key) != EStringToken::Read)
		return false;
	KeyEnd = SkipSpace(KeyEnd, Limit);
	if (KeyEnd >= Limit || *KeyEnd != ':')
		return false;
	P = SkipSpace(KeyEnd + 1, Limit);
	return true;
}

// The value of member Key at P: the name, the rotations, or a string
// passed over.
bool ReadCompactBoneMember(std::string_view Key, const char*& P, const char* Limit, FCompactBone& Bone,
                           int32& ReserveHint)
{
	if (KeyIs(Key, "name"))
	{
		std::string_view Name;
		if (ReadStringToken(P, Limit, Bone.Scratch, Name) != EStringToken::Read)
			return false;
		Bone.Name = FString(int32(Name.size()), reinterpret_cast<const UTF8CHAR*>(Name.data()));
		return true;
	}
	if (KeyIs(Key, "rotas"))
	{
		Bone.Rotations.Reset();
		Bone.Curve.Keys.Reset();
		return ReadCompactRotas(P, Bone.Rotations, Bone.Curve, ReserveHint, &P, Limit);
	}
	std::string_view Value;
	return ReadStringToken(P, Limit, Bone.Scratch, Value) == EStringToken::Read;
}

// The common spelling of a bone, read straight from the text at P: an
// object of "name" (a plain string), "rotas" (see ReadCompactRotas) and
// other members with plain strings, in any order and number, blanks
// allowed between tokens. Such text is well-formed and plain ASCII, so the
// parser's checks have nothing to add. True when the text is exactly that,
// ending before Limit (reads stay below Limit + 128); the bone is then
// added to R as the general path adds it and BoneEnd is past its closing
// brace. False adds nothing and leaves the bone to the parser.
bool ReadCompactBone(const char* P, const char* Limit, FKelBodyData& R, int32& ReserveHint, const char*& BoneEnd)
{
	if (P >= Limit || *P++ != '{')
		return false;
	FCompactBone Bone;
	P = SkipSpace(P, Limit);
	if (P < Limit && *P != '}')
		for (;;)
		{
			std::string_view Key;
			if (!ReadCompactKey(P, Limit, Bone.KeyScratch, Key) ||
			    !ReadCompactBoneMember(Key, P, Limit, Bone, ReserveHint))
				return false;
			P = SkipSpace(P, Limit);
			if (P >= Limit)
				return false;
			if (*P == '}')
				break;
			if (*P++ != ',')
				return false;
			P = SkipSpace(P, Limit);
		}
	if (P >= Limit)
		return false;
	BoneEnd = P + 1;
	R.names.Add(std::move(Bone.Name));
	R.frameRotations.Add(std::move(Bone.Rotations));
	R.curves.Add(std::move(Bone.Curve));
	return true;
}

// "rotas" of one bone into its rotation list and curve.
bool ReadRotas(od::value& Value, int32 Depth, TArray<FQuat4d>& Rotations, FKelQuatCurve& Curve, int32& ReserveHint)
{
	Rotations.Reset();
	Curve.Keys.Reset();
	if (Depth + 1 < MaxDepth && ReadCompactRotas(Value.raw_json_token().data(), Rotations, Curve, ReserveHint))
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
		                      const FQuat4d Rotation = RotationOf(Q[0], Q[1], Q[2], Q[3]);
		                      Rotations.Add(Rotation);
		                      Curve.UpdateOrAddKey(FrameTime(Frame++), Rotation, KeyTolerance);
		                      return true;
	                      });
}

bool ReadBone(od::value& Value, int32 Depth, FKelBodyData& R, int32& ReserveHint)
{
	FString& Name = R.names.Emplace_GetRef();
	TArray<FQuat4d>& Rotations = R.frameRotations.Emplace_GetRef();
	FKelQuatCurve& Curve = R.curves.Emplace_GetRef();
	return ForEachMemberOfObject(Value, Depth,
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
	int32 Frame = 0;
	return ForEachElementOfArray(Value, Depth,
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
		return ForEachElementOfArray(Member, 1, [&](od::value& Bone) { return ReadBone(Bone, 2, R, ReserveHint); });
	}
	if (KeyIs(Key, "hips"))
	{
		R.hipsPosCurve = FVectorCurve();
		R.hipsInitPos = FVector(0.0, 0.0, 0.0);
		return ForEachMemberOfObject(Member, 1,
		                             [&](std::string_view HipsKey, od::value& HipsMember)
		                             {
			                             if (KeyIs(HipsKey, "pos"))
				                             return ReadHipsPositions(HipsMember, 2, R, bInitPos);
			                             return SkipValue(HipsMember, 2);
		                             });
	}
	return SkipValue(Member, 1);
}

bool ReadBodyWhole(od::parser& Parser, const FPaddedText& Text, FKelBodyData& R, bool bInitPos)
{
	int32 ReserveHint = -1;
	return WalkDocument(Parser, Text, ERoot::Object,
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

template <typename FWalk>
bool WalkPiece(FParserState& S, const FPaddedText& Text, const char* Begin, const char* End, ERoot Root, FWalk&& Walk)
{
	const size_t Length = size_t(End - Begin);
	if (size_t(End - Text.Data) + Padding <= Text.Readable)
		return WalkDocument(S.OnDemand, FPaddedText{Begin, Length, Length + Padding}, Root, Walk);
	std::vector<char>& Copy = S.Piece;
	Copy.resize(Length + Padding);
	std::memcpy(Copy.data(), Begin, Length);
	std::memset(Copy.data() + Length, 0, Padding);
	return WalkDocument(S.OnDemand, FPaddedText{Copy.data(), Length, Length + Padding}, Root, Walk);
}

// How one step of FPieceReader ended.
enum class EStep : uint8
{
	Done,
	More,  // the value runs past the window, which does not reach the end
	Failed // the whole-document path must decide
};

// Reads a whole-body document piece by piece: each bone of "curves" in
// place (compact spelling) or as a piece of its own, every other root
// member from a copy wrapped in an array (which keeps its depth). Each
// step answers false when the whole-document path must decide (malformed
// text included). With a window (engine text transcoded a window at a
// time), a step that runs past the window's end is run again after a
// refill that keeps the text from where the step began.
class FPieceReader
{
public:
	FPieceReader(FParserState& InS, const FPaddedText& InText, FKelBodyData& InR, bool bInInitPos,
	             FUtf16Window* InWindow = nullptr)
	    : S(InS), R(InR), bInitPos(bInInitPos), Window(InWindow)
	{
		Adopt(InText);
	}

	bool Read()
	{
		const char* P = Text.Data;
		if (!NextToken(P) || *P != '{')
			return false;
		++P;
		if (!NextToken(P))
			return false;
		if (*P == '}')
			return OnlyBlanksFollow(P + 1);
		for (;;)
		{
			std::string Key;
			if (!Run(P, [&](const char*& Q) { return ReadRootKey(Q, Key); }) || !NextToken(P))
				return false;
			if (!(KeyIs(Key, "curves") && *P == '[' ? ReadBones(P)
			                                        : Run(P, [&](const char*& Q) { return ReadOtherMember(Key, Q); })))
				return false;
			if (!NextToken(P))
				return false;
			if (*P != ',')
				return *P == '}' && OnlyBlanksFollow(P + 1);
			++P;
			if (!NextToken(P))
				return false;
		}
	}

private:
	void Adopt(const FPaddedText& InText)
	{
		Text = InText;
		End = Text.Data + Text.Length;
		// Bones in the common spelling are read in place while they end
		// well before the last readable byte.
		const char* const Safe = Text.Data + (Text.Readable > 128 ? Text.Readable - 128 : 0);
		CompactLimit = Safe < End ? Safe : End;
	}

	bool Refill(const char*& Keep)
	{
		if (!Window || !Window->Refill(Keep))
			return false;
		Adopt(Window->Text());
		return true;
	}

	// Bones tend to be alike in size: a window that holds less than twice
	// the last one after P is refilled before the next is read, rather than
	// after reading it failed at the window's end.
	void Prepare(const char*& P)
	{
		if (Window && !Window->AtEnd() && size_t(End - P) < 2 * LastBoneBytes + 256 &&
		    Window->Refill(P, 2 * LastBoneBytes))
			Adopt(Window->Text());
	}

	// What a step that reached the window's end answers.
	EStep Short() const { return Window && !Window->AtEnd() ? EStep::More : EStep::Failed; }

	// Runs Step from P, again after a refill while it needs more text.
	template <typename FStep> bool Run(const char*& P, FStep&& Step)
	{
		for (;;)
		{
			const char* Q = P;
			const EStep Result = Step(Q);
			if (Result == EStep::Done)
			{
				P = Q;
				return true;
			}
			if (Result == EStep::Failed || !Refill(P))
				return false;
		}
	}

	// Past the blanks at P to the next token; false when the text ends first.
	bool NextToken(const char*& P)
	{
		for (;;)
		{
			P = SkipBlanks(P, End);
			if (P < End)
				return true;
			if (!Refill(P))
				return false;
		}
	}

	bool OnlyBlanksFollow(const char* P) { return !NextToken(P); }

	// "key" : (escapes decoded into Key); P ends at the value.
	EStep ReadRootKey(const char*& P, std::string& Key) const
	{
		std::string Scratch;
		std::string_view View;
		const EStringToken Read = ReadStringToken(P, End, Scratch, View);
		if (Read != EStringToken::Read)
			return Read == EStringToken::Short ? Short() : EStep::Failed;
		Key.assign(View);
		P = SkipBlanks(P, End);
		if (P >= End)
			return Short();
		if (*P != ':')
			return EStep::Failed;
		P = SkipBlanks(P + 1, End);
		return EStep::Done;
	}

	// The "curves" array at P, one bone at a time.
	bool ReadBones(const char*& P)
	{
		R.names.Reset();
		R.frameRotations.Reset();
		R.curves.Reset();
		++P;
		if (!NextToken(P))
			return false;
		if (*P == ']')
		{
			++P;
			return true;
		}
		for (;;)
		{
			if (*P != '{')
				return false;
			Prepare(P);
			if (!Run(P, [&](const char*& Q) { return ReadOneBone(Q); }) || !NextToken(P))
				return false;
			if (*P != ',')
				return *P++ == ']';
			++P;
			if (!NextToken(P))
				return false;
		}
	}

	EStep ReadOneBone(const char*& P)
	{
		const char* BoneEnd = nullptr;
		if (!ReadCompactBone(P, CompactLimit, R, ReserveHint, BoneEnd))
		{
			BoneEnd = FindContainerEnd(P, End);
			if (!BoneEnd)
				return Short();
			if (!WalkPiece(S, Text, P, BoneEnd, ERoot::Object,
			               [&](od::value& Bone) { return ReadBone(Bone, 2, R, ReserveHint); }))
				return EStep::Failed;
		}
		LastBoneBytes = size_t(BoneEnd - P);
		P = BoneEnd;
		return EStep::Done;
	}

	// Any other root member, read from a copy wrapped in an array. A value
	// that reaches the window's end may go on past it.
	EStep ReadOtherMember(const std::string& Key, const char*& P)
	{
		const char* const ValueEnd = FindValueEnd(P, End);
		if (!ValueEnd || ValueEnd == End)
		{
			const EStep Need = Short();
			if (Need == EStep::More || !ValueEnd)
				return Need;
		}
		if (ValueEnd == P)
			return EStep::Failed;
		const size_t ValueLength = size_t(ValueEnd - P);
		std::vector<char>& Wrapped = S.Piece;
		Wrapped.resize(ValueLength + 2 + Padding);
		Wrapped[0] = '[';
		std::memcpy(Wrapped.data() + 1, P, ValueLength);
		Wrapped[ValueLength + 1] = ']';
		std::memset(Wrapped.data() + ValueLength + 2, 0, Padding);
		const FPaddedText Copy{Wrapped.data(), ValueLength + 2, ValueLength + 2 + Padding};
		P = ValueEnd;
		return WalkDocument(S.OnDemand, Copy, ERoot::Array, [&](od::value& Root) { return ReadWrapped(Key, Root); })
		           ? EStep::Done
		           : EStep::Failed;
	}

	// The one element of a wrapped member.
	bool ReadWrapped(std::string_view Key, od::value& Root)
	{
		int32 Count = 0;
		auto One = [&](od::value& Member)
		{ return ++Count == 1 && ReadBodyMember(Key, Member, R, bInitPos, ReserveHint); };
		return ForEachElement(Root, 0, One) && Count == 1;
	}

	FParserState& S;
	FKelBodyData& R;
	const bool bInitPos;
	FUtf16Window* const Window;
	FPaddedText Text;
	const char* End = nullptr;
	const char* CompactLimit = nullptr;
	int32 ReserveHint = -1;
	size_t LastBoneBytes = 0;
};

// 1 when the document was read; -1 when the whole-document path must
// decide (malformed text included).
int32 ReadBodyWholeInPieces(FParserState& S, const FPaddedText& Text, FKelBodyData& R, bool bInitPos)
{
	return FPieceReader(S, Text, R, bInitPos).Read() ? 1 : -1;
}

} // namespace

// The UTF-8 entry: a large document is read in pieces straight from the
// caller's bytes; only when that path declines is the whole text copied.
// Both answer whether the text parsed (the outputs are written only then).
bool BodyWholeUtf8(FParserState& S, const FPieceSettings& Settings, std::string_view Utf8, FKelBodyData& bodyData,
                   float* totalTime, bool bInitPos)
{
	std::string_view Text = Utf8;
	if (Text.rfind("\xEF\xBB\xBF", 0) == 0)
		Text.remove_prefix(3);
	if (Text.size() >= Settings.PieceThreshold)
	{
		FKelBodyData R;
		if (ReadBodyWholeInPieces(S, FPaddedText{Text.data(), Text.size(), Text.size()}, R, bInitPos) == 1)
		{
			return Deliver(R, bodyData, totalTime);
		}
	}
	FKelBodyData R;
	const FPaddedText Padded = PadUtf8(S.Text, Utf8);
	if (!ReadBodyWhole(S.OnDemand, Padded, R, bInitPos))
		return false;
	return Deliver(R, bodyData, totalTime);
}

// The engine text entry: a large document is read in pieces from a window
// of its UTF-8 that moves through it, so that no whole UTF-8 copy is made;
// only when that path declines is the whole text transcoded.
bool BodyWholeUtf16(FParserState& S, const FPieceSettings& Settings, const FString& Utf16, FKelBodyData& bodyData,
                    float* totalTime, bool bInitPos)
{
	if (size_t(Utf16.Len()) >= Settings.PieceThreshold)
	{
		FKelBodyData R;
		FUtf16Window Window(S.Text, Utf16, Settings.WindowUnits);
		if (FPieceReader(S, Window.Text(), R, bInitPos, &Window).Read())
			return Deliver(R, bodyData, totalTime);
	}
	FKelBodyData R;
	const FPaddedText Text = PadUtf16(S.Text, Utf16);
	if (!ReadBodyWhole(S.OnDemand, Text, R, bInitPos))
		return false;
	return Deliver(R, bodyData, totalTime);
}

} // namespace KelMotion::Detail
