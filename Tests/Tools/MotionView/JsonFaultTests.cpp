// Where a text stops being JSON: the conformance suite's documents that
// must parse have no fault and those that must not have one; hand-made
// faults are placed at the byte where the text goes wrong.
#include "JsonFault.h"
#include "ViewTestSupport.h"

#include <filesystem>

using namespace KelViewTest;

TEST(JsonFault, AgreesWithTheConformanceSuite)
{
	const std::filesystem::path Folder = std::filesystem::path(KEL_TEST_DATA_DIR) / "JSONTestSuite" / "test_parsing";
	int Checked = 0;
	for (const auto& Entry : std::filesystem::directory_iterator(Folder))
	{
		// The first letter of the name holds the expected verdict: 'y' must parse, 'n' must not.
		const std::string Name = Entry.path().filename().string();
		if (Name[0] != 'y' && Name[0] != 'n')
			continue; // implementation-defined
		const KelMotionView::FJsonFault Fault = KelMotionView::FindJsonFault(KelTest::ReadFileBytes(Entry.path()));
		EXPECT_EQ(Fault.bFound, Name[0] == 'n') << Name << ": " << Fault.What;
		++Checked;
	}
	// Guards against an empty or incomplete folder, where the loop would pass with little or
	// nothing checked.
	EXPECT_GT(Checked, 250);
}

TEST(JsonFault, PointsAtTheByteWhereTheTextGoesWrong)
{
	// Lines and columns start at 1 and columns count bytes. In the UTF-8 case '[' is column 1, the
	// quote 2 and the lead byte \xC3 is 3, so the fault is placed where the bad sequence begins. A
	// text that ends too soon is faulted one past its last byte: four bytes give column 5.
	const struct
	{
		std::string Text;
		size_t Line, Column;
		const char* What;
	} Cases[] = {
	    {"{\"a\":1,}", 1, 8, "expected a member name in double quotes, found '}'"},
	    {"[1,\n 2\n 3]", 3, 2, "expected ',' or ']' after an element, found '3'"},
	    {"{\"a\" 1}", 1, 6, "expected ':' after a member name, found '1'"},
	    {"[\"ab", 1, 5, "a string without its closing '\"', found the end of the text"},
	    {"[\"\xC3\x28\"]", 1, 3, "invalid UTF-8 in a string"},
	    {"[1] x", 1, 5, "expected the end of the document after its value, found 'x'"},
	    {"", 1, 1, "expected a value, found the end of the text"},
	    {std::string(1025, '['), 1, 1025, "nesting deeper than 1024 levels, found '['"},
	};
	for (const auto& Case : Cases)
	{
		// Keeps the trace of the 1025 brackets short.
		SCOPED_TRACE(Case.Text.substr(0, 40));
		const KelMotionView::FJsonFault Fault = KelMotionView::FindJsonFault(Case.Text);
		ASSERT_TRUE(Fault.bFound);
		EXPECT_EQ(Fault.Line, Case.Line);
		EXPECT_EQ(Fault.Column, Case.Column);
		EXPECT_EQ(Fault.What, Case.What);
	}
	// The other side of the nesting limit: 1024 levels are accepted, and the 1025th bracket above
	// is the first refused.
	EXPECT_FALSE(KelMotionView::FindJsonFault(std::string(1024, '[') + std::string(1024, ']')).bFound);
}
