// The fixed naming tables: sizes, the index pairing of the two namings, the
// finger naming rule, tree order against a parent relation written out here,
// and the two facial curve lists.
#include "KelHuman_Skeleton.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> Utf8List(const TArray<FString>& List)
{
	std::vector<std::string> Out;
	for (const FString& S : List)
		Out.push_back(S.ToUtf8());
	return Out;
}

TEST(KelHumanSkeleton, ListSizesInFieldOrder)
{
	const KelHuman_Skeleton S;
	const std::vector<int32> Sizes = {S.dmBody.Num(),    S.dmBodyForeArm1.Num(),  S.dmHands.Num(),       S.ueBody.Num(),
	                                  S.ueHands.Num(),   S.ueAll.Num(),           S.dmTree.Num(),        S.ueTree.Num(),
	                                  S.faceBones.Num(), S.blendShapeNames.Num(), S.faceCurveNames.Num()};
	EXPECT_EQ(Sizes, (std::vector<int32>{22, 24, 30, 22, 30, 52, 52, 52, 3, 51, 51}));
	EXPECT_EQ(Utf8List(S.faceBones), (std::vector<std::string>{"LeftEye", "RightEye", "Jaw_End"}));
}

TEST(KelHumanSkeleton, BodyListsPairByIndex)
{
	const KelHuman_Skeleton S;
	const std::vector<std::pair<std::string, std::string>> Pairs = {
	    {"Hips", "pelvis"},
	    {"LeftUpLeg", "thigh_l"},
	    {"RightUpLeg", "thigh_r"},
	    {"LeftLeg", "calf_l"},
	    {"RightLeg", "calf_r"},
	    {"LeftFoot", "foot_l"},
	    {"RightFoot", "foot_r"},
	    {"Spine", "spine_01"},
	    {"Spine1", "spine_03"},
	    {"Neck", "neck_01"},
	    {"Head", "head"},
	    {"LeftShoulder", "clavicle_l"},
	    {"RightShoulder", "clavicle_r"},
	    {"LeftArm", "upperarm_l"},
	    {"RightArm", "upperarm_r"},
	    {"LeftForeArm", "lowerarm_l"},
	    {"RightForeArm", "lowerarm_r"},
	    {"LeftHand", "hand_l"},
	    {"RightHand", "hand_r"},
	    {"LeftToeBase", "ball_l"},
	    {"RightToeBase", "ball_r"},
	    {"Spine2", "spine_05"},
	};
	ASSERT_EQ(S.dmBody.Num(), int32(Pairs.size()));
	ASSERT_EQ(S.ueBody.Num(), int32(Pairs.size()));
	for (int32 i = 0; i < S.dmBody.Num(); ++i)
	{
		EXPECT_EQ(S.dmBody[i].ToUtf8(), Pairs[size_t(i)].first) << i;
		EXPECT_EQ(S.ueBody[i].ToUtf8(), Pairs[size_t(i)].second) << i;
	}

	std::vector<std::string> ForeArm1 = Utf8List(S.dmBody);
	ForeArm1.insert(ForeArm1.begin() + 16, "LeftForeArm1");
	ForeArm1.insert(ForeArm1.begin() + 18, "RightForeArm1");
	EXPECT_EQ(Utf8List(S.dmBodyForeArm1), ForeArm1);
	EXPECT_EQ(S.dmBodyForeArm1[15], FString(TEXT("LeftForeArm")));
	EXPECT_EQ(S.dmBodyForeArm1[17], FString(TEXT("RightForeArm")));
}

TEST(KelHumanSkeleton, HandListsFollowTheFingerRule)
{
	const KelHuman_Skeleton S;
	std::vector<std::string> Dm;
	std::vector<std::string> Ue;
	for (const char* Side : {"Left", "Right"})
		for (const char* Finger : {"Thumb", "Index", "Middle", "Ring", "Pinky"})
			for (int Joint = 1; Joint <= 3; ++Joint)
			{
				Dm.push_back(std::string(Side) + "Hand" + Finger + std::to_string(Joint));
				std::string Lower(Finger);
				Lower[0] = char(Lower[0] - 'A' + 'a');
				Ue.push_back(Lower + "_0" + std::to_string(Joint) + (Side[0] == 'L' ? "_l" : "_r"));
			}
	EXPECT_EQ(Utf8List(S.dmHands), Dm);
	EXPECT_EQ(Utf8List(S.ueHands), Ue);

	std::vector<std::string> All = Utf8List(S.ueBody);
	All.insert(All.end(), Ue.begin(), Ue.end());
	EXPECT_EQ(Utf8List(S.ueAll), All);
}

// The skeleton's parent relation, from the bone names.
std::string ParentOf(const std::string& Bone)
{
	static const std::map<std::string, std::string> Body = {
	    {"Hips", ""},
	    {"LeftUpLeg", "Hips"},
	    {"LeftLeg", "LeftUpLeg"},
	    {"LeftFoot", "LeftLeg"},
	    {"LeftToeBase", "LeftFoot"},
	    {"RightUpLeg", "Hips"},
	    {"RightLeg", "RightUpLeg"},
	    {"RightFoot", "RightLeg"},
	    {"RightToeBase", "RightFoot"},
	    {"Spine", "Hips"},
	    {"Spine1", "Spine"},
	    {"Spine2", "Spine1"},
	    {"Neck", "Spine2"},
	    {"Head", "Neck"},
	    {"LeftShoulder", "Spine2"},
	    {"LeftArm", "LeftShoulder"},
	    {"LeftForeArm", "LeftArm"},
	    {"LeftHand", "LeftForeArm"},
	    {"RightShoulder", "Spine2"},
	    {"RightArm", "RightShoulder"},
	    {"RightForeArm", "RightArm"},
	    {"RightHand", "RightForeArm"},
	};
	const auto It = Body.find(Bone);
	if (It != Body.end())
		return It->second;
	// Finger joints: joint 1 hangs from the hand, joint n from joint n-1.
	const std::string Side = Bone.rfind("Left", 0) == 0 ? "Left" : "Right";
	const char Joint = Bone.back();
	if (Joint == '1')
		return Side + "Hand";
	return Bone.substr(0, Bone.size() - 1) + char(Joint - 1);
}

TEST(KelHumanSkeleton, TreeListsPutEveryBoneAfterItsParent)
{
	const KelHuman_Skeleton S;
	const std::vector<std::string> Tree = Utf8List(S.dmTree);

	// Every body and finger bone exactly once.
	std::set<std::string> Expected;
	for (const FString& N : S.dmBody)
		Expected.insert(N.ToUtf8());
	for (const FString& N : S.dmHands)
		Expected.insert(N.ToUtf8());
	EXPECT_EQ(std::set<std::string>(Tree.begin(), Tree.end()), Expected);
	EXPECT_EQ(Tree.size(), Expected.size());

	std::set<std::string> Seen;
	for (const std::string& Bone : Tree)
	{
		const std::string Parent = ParentOf(Bone);
		if (Parent.empty())
			EXPECT_TRUE(Seen.empty()) << Bone << " is a root but not first";
		else
			EXPECT_TRUE(Seen.count(Parent)) << Bone << " comes before its parent " << Parent;
		Seen.insert(Bone);
	}

	// ueTree names the same bones, through the index pairings.
	std::map<std::string, std::string> ToUe;
	for (int32 i = 0; i < S.dmBody.Num(); ++i)
		ToUe[S.dmBody[i].ToUtf8()] = S.ueBody[i].ToUtf8();
	for (int32 i = 0; i < S.dmHands.Num(); ++i)
		ToUe[S.dmHands[i].ToUtf8()] = S.ueHands[i].ToUtf8();
	ASSERT_EQ(S.ueTree.Num(), S.dmTree.Num());
	for (int32 i = 0; i < S.dmTree.Num(); ++i)
		EXPECT_EQ(S.ueTree[i].ToUtf8(), ToUe[Tree[size_t(i)]]) << i;
	EXPECT_EQ(Tree[17], "LeftHand");
	EXPECT_EQ(Tree[18], "LeftHandThumb1");
	EXPECT_EQ(Tree[33], "RightShoulder");
}

TEST(KelHumanSkeleton, FacialListsDifferOnlyInTheJawPair)
{
	const KelHuman_Skeleton S;
	ASSERT_EQ(S.blendShapeNames.Num(), S.faceCurveNames.Num());
	for (int32 i = 0; i < S.faceCurveNames.Num(); ++i)
	{
		std::string Lowered = S.faceCurveNames[i].ToUtf8();
		Lowered[0] = char(Lowered[0] - 'A' + 'a');
		const std::string Prefixed = "blendShape." + Lowered;
		if (i == 15 || i == 16)
			EXPECT_NE(S.blendShapeNames[i].ToUtf8(), Prefixed) << i;
		else
			EXPECT_EQ(S.blendShapeNames[i].ToUtf8(), Prefixed) << i;
	}
	EXPECT_EQ(S.blendShapeNames[15], FString(TEXT("blendShape.jawRight")));
	EXPECT_EQ(S.blendShapeNames[16], FString(TEXT("blendShape.jawLeft")));
	EXPECT_EQ(S.faceCurveNames[15], FString(TEXT("JawLeft")));
	EXPECT_EQ(S.faceCurveNames[16], FString(TEXT("JawRight")));
	EXPECT_EQ(S.faceCurveNames[0], FString(TEXT("EyeBlinkRight")));
	EXPECT_EQ(S.faceCurveNames[50], FString(TEXT("NoseSneerLeft")));
	// Each name once.
	const std::vector<std::string> Names = Utf8List(S.faceCurveNames);
	EXPECT_EQ(std::set<std::string>(Names.begin(), Names.end()).size(), Names.size());
}

TEST(KelHumanSkeleton, CopyHasEveryList)
{
	const KelHuman_Skeleton Source;
	const KelHuman_Skeleton Copy(Source);
	EXPECT_EQ(Copy.dmTree, Source.dmTree);
	EXPECT_EQ(Copy.faceCurveNames, Source.faceCurveNames);
	EXPECT_EQ(Copy.ueAll, Source.ueAll);
}
} // namespace
