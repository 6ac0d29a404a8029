// Fuzz target of the path functions: UKelDM_BpFuncLib::CombinePath and
// SplitFilePath, and the FPaths functions under them.
//
// The input is "<path> NUL <other>" read as UTF-8 (no NUL: the other piece
// is empty). Checked, with "/" and "\" as separators:
//  - SplitFilePath writes all three outputs, as FPaths::Split does, and they
//    are pieces of the path in order: directory, one separator (when the
//    path has one), name, then "." and extension when the file-name part
//    has a dot (the last one); name and extension hold no separator, the
//    extension no dot. GetPath, GetCleanFilename, GetBaseFilename and
//    GetExtension agree with it.
//  - CombinePath of the directory and the file name splits to the same name
//    and extension and the same directory, or, where the directory ended in
//    a separator (a doubled separator in the path), that directory without
//    its last character.
//  - Combine(path, other) is path, "/" where the joining rule asks for one,
//    and other.
//  - CollapseRelativeDirectories either fails leaving the path as it was
//    (only for a path with a ".." part) or keeps the path's prefix (drive,
//    leading separators) and leaves no empty, "." or ".." part after it.
//  - ConvertRelativePathToFull(other, path) has no "\", keeps an absolute
//    path absolute, and leaves no empty or "." part, and ".." only at the
//    start of a relative result.
#include "FuzzSupport.h"

#include "KelDM_BpFuncLib.h"
#include "Misc/Paths.h"

#include <vector>

namespace
{
using KelFuzz::FuzzFail;

constexpr const char* Target = "paths";

bool IsSeparator(TCHAR C)
{
	return C == u'/' || C == u'\\';
}

bool HasChar(std::u16string_view Text, auto&& Test)
{
	for (const char16_t C : Text)
		if (Test(C))
			return true;
	return false;
}

void Expect(bool bHolds, const std::string& What)
{
	if (!bHolds)
		FuzzFail(Target, What);
}

struct FSplit
{
	FString Dir, Name, Ext;
};

FSplit SplitOf(const FString& Path)
{
	FSplit Out{TEXT("\x01"), TEXT("\x01"), TEXT("\x01")};
	UKelDM_BpFuncLib::SplitFilePath(Path, Out.Dir, Out.Name, Out.Ext);
	return Out;
}

// The file name the split came from: name, and "." + extension when the
// file-name part had a dot.
FString CheckSplit(const FString& Path, const FSplit& S)
{
	FString Dir = TEXT("\x02"), Name = TEXT("\x02"), Ext = TEXT("\x02");
	FPaths::Split(Path, Dir, Name, Ext);
	Expect(Dir == S.Dir && Name == S.Name && Ext == S.Ext, "SplitFilePath differs from FPaths::Split");

	const std::u16string_view P = Path.View();
	const std::u16string_view D = S.Dir.View();
	Expect(P.substr(0, D.size()) == D, "the directory is not the start of the path");
	std::u16string_view Rest = P.substr(D.size());
	if (HasChar(P, IsSeparator))
	{
		Expect(!Rest.empty() && IsSeparator(Rest[0]), "no separator after the directory");
		Rest.remove_prefix(1);
	}
	Expect(!HasChar(Rest, IsSeparator), "a separator after the last one");
	const size_t Dot = Rest.rfind(u'.');
	const std::u16string_view WantName = Dot == std::u16string_view::npos ? Rest : Rest.substr(0, Dot);
	const std::u16string_view WantExt = Dot == std::u16string_view::npos ? std::u16string_view() : Rest.substr(Dot + 1);
	Expect(S.Name.View() == WantName, "the name is not the file-name part up to its last dot");
	Expect(S.Ext.View() == WantExt, "the extension is not the text after the last dot");

	Expect(FPaths::GetPath(Path) == S.Dir, "GetPath differs from the split");
	Expect(FPaths::GetCleanFilename(Path).View() == Rest, "GetCleanFilename is not the file-name part");
	Expect(FPaths::GetBaseFilename(Path) == S.Name, "GetBaseFilename differs from the split");
	Expect(FPaths::GetExtension(Path) == S.Ext, "GetExtension differs from the split");
	const FString DotExt = Dot == std::u16string_view::npos ? FString() : FString(TEXT(".")) + S.Ext;
	Expect(FPaths::GetExtension(Path, true) == DotExt, "GetExtension with the dot differs from the split");
	Expect(FPaths::GetBaseFilename(Path, false).View() == P.substr(0, P.size() - DotExt.Len()),
	       "GetBaseFilename keeping the directory is not the path without its extension");
	return S.Name + DotExt;
}

void CheckRecombine(const FSplit& S, const FString& FileName)
{
	const FString Joined = UKelDM_BpFuncLib::CombinePath(S.Dir, FileName);
	const FSplit Again = SplitOf(Joined);
	Expect(Again.Name == S.Name && Again.Ext == S.Ext, "the recombined path splits to another name or extension");
	const bool bSameDir = Again.Dir == S.Dir;
	const bool bDoubled = !S.Dir.IsEmpty() && IsSeparator(S.Dir[S.Dir.Len() - 1]) && Again.Dir == S.Dir.LeftChop(1);
	Expect(bSameDir || bDoubled, "the recombined path splits to another directory");
}

void CheckCombine(const FString& A, const FString& B)
{
	const FString Out = FPaths::Combine(A, B);
	const bool bEndsInSeparator = !A.IsEmpty() && IsSeparator(A[A.Len() - 1]);
	const bool bSlash = !A.IsEmpty() && !bEndsInSeparator && (B.IsEmpty() || B[0] != u'/');
	Expect(Out == A + (bSlash ? TEXT("/") : TEXT("")) + B, "Combine does not follow its joining rule");
}

// Length of the prefix Collapse keeps: a drive ("C:"), then leading "/".
size_t PrefixOf(std::u16string_view P)
{
	size_t Prefix = 0;
	if (P.size() >= 2 && P[1] == u':' && ((P[0] >= u'A' && P[0] <= u'Z') || (P[0] >= u'a' && P[0] <= u'z')))
		Prefix = 2;
	while (Prefix < P.size() && P[Prefix] == u'/')
		++Prefix;
	return Prefix;
}

std::vector<std::u16string_view> PartsOf(std::u16string_view P)
{
	std::vector<std::u16string_view> Parts;
	size_t Start = 0;
	while (true)
	{
		const size_t End = P.find(u'/', Start);
		Parts.push_back(P.substr(Start, End == std::u16string_view::npos ? std::u16string_view::npos : End - Start));
		if (End == std::u16string_view::npos)
			return Parts;
		Start = End + 1;
	}
}

// The parts of Out after Prefix characters: none empty (but a last one after
// a trailing "/") or "."; ".." only as leading parts, where bLeadingUp allows.
void CheckParts(std::u16string_view Out, size_t Prefix, bool bLeadingUp, const char* Of)
{
	const std::u16string_view Tail = Out.substr(Prefix);
	if (Tail.empty())
		return;
	const std::vector<std::u16string_view> Parts = PartsOf(Tail);
	bool bLeading = true;
	for (size_t I = 0; I < Parts.size(); ++I)
	{
		const std::u16string_view Part = Parts[I];
		if (Part.empty() && I + 1 == Parts.size() && I > 0)
			continue;
		Expect(!Part.empty() && Part != u".", std::string(Of) + " left an empty or \".\" part");
		if (Part == u"..")
			Expect(bLeadingUp && bLeading, std::string(Of) + " left a \"..\" part it could resolve");
		else
			bLeading = false;
	}
}

void CheckCollapse(const FString& Path)
{
	FString Collapsed = Path;
	const std::u16string_view P = Path.View();
	const size_t Prefix = PrefixOf(P);
	if (!FPaths::CollapseRelativeDirectories(Collapsed))
	{
		Expect(Collapsed == Path, "a failed CollapseRelativeDirectories changed the path");
		const std::vector<std::u16string_view> Parts = PartsOf(P.substr(Prefix));
		bool bUp = false;
		for (const std::u16string_view Part : Parts)
			bUp = bUp || Part == u"..";
		Expect(bUp, "CollapseRelativeDirectories failed on a path without \"..\"");
		return;
	}
	const std::u16string_view Out = Collapsed.View();
	Expect(Out.substr(0, Prefix) == P.substr(0, Prefix), "CollapseRelativeDirectories dropped the path's prefix");
	CheckParts(Out, Prefix, false, "CollapseRelativeDirectories");
}

void CheckFull(const FString& Base, const FString& Path)
{
	const FString Full = FPaths::ConvertRelativePathToFull(Base, Path);
	const std::u16string_view Out = Full.View();
	Expect(!HasChar(Out, [](char16_t C) { return C == u'\\'; }), "ConvertRelativePathToFull left a \"\\\"");
	FString Joined = FPaths::IsRelative(Path) ? FPaths::Combine(Base, Path) : Path;
	FPaths::NormalizeFilename(Joined);
	const bool bAbsolute = !FPaths::IsRelative(Joined);
	const size_t Prefix = PrefixOf(Joined.View());
	Expect(Out.substr(0, Prefix) == Joined.View().substr(0, Prefix), "ConvertRelativePathToFull dropped the prefix");
	if (bAbsolute)
		Expect(!FPaths::IsRelative(Full), "ConvertRelativePathToFull made an absolute path relative");
	CheckParts(Out, Prefix, !bAbsolute, "ConvertRelativePathToFull");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size > 4096)
		return 0;
	const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
	const size_t Nul = Bytes.find('\0');
	const FString Path = FString::FromUtf8(Bytes.substr(0, Nul));
	const FString Other = Nul == std::string_view::npos ? FString() : FString::FromUtf8(Bytes.substr(Nul + 1));

	const FSplit S = SplitOf(Path);
	const FString FileName = CheckSplit(Path, S);
	CheckRecombine(S, FileName);
	CheckCombine(Path, Other);
	CheckCombine(Other, Path);
	CheckCollapse(Path);
	CheckFull(Other, Path);
	return 0;
}
