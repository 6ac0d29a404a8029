// The README's command lines held to the tools as they are: every kelutils
// command it writes exists and takes every option written with it, every
// make target it names is one of the Makefile's, every script it names is
// there, and the figures it quotes sit in the blocks make figures writes.
// (The road script is held whole by RunRoadTests.)
#include "KelUtilsProcess.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using KelUtilsTest::FToolResult;
using KelUtilsTest::RunKelUtils;

namespace
{
const std::string Readme = KelTest::ReadFileBytes(KEL_SOURCE_DIR "/README.md");

// The README's command lines: each line of its sh blocks, and each inline
// code span (a span may run over a line break).
std::vector<std::string> CommandLines()
{
	std::vector<std::string> Lines;
	std::string Prose;
	std::istringstream In(Readme);
	std::string Line;
	std::string Fence; // the open block's language, or "" outside one
	bool bInBlock = false;
	while (std::getline(In, Line))
	{
		if (Line.rfind("```", 0) == 0)
		{
			bInBlock = !bInBlock;
			Fence = bInBlock ? Line.substr(3) : "";
			Prose += "\n";
			continue;
		}
		if (bInBlock)
		{
			if (Fence == "sh")
				Lines.push_back(Line.substr(0, Line.find(" #")));
			continue;
		}
		Prose += Line + " ";
	}
	for (size_t Open = Prose.find('`'); Open != std::string::npos;)
	{
		const size_t Close = Prose.find('`', Open + 1);
		if (Close == std::string::npos)
			break;
		Lines.push_back(Prose.substr(Open + 1, Close - Open - 1));
		Open = Prose.find('`', Close + 1);
	}
	return Lines;
}

std::vector<std::string> Words(const std::string& Line)
{
	std::vector<std::string> Out;
	std::istringstream In(Line);
	for (std::string Word; In >> Word;)
		Out.push_back(Word);
	return Out;
}

// The options a command's help lists ("--face", "-o"), from its
// "Options:" section; Command "" is the tool's own.
std::set<std::string> HelpOptions(const std::string& Command, std::string& Error)
{
	const FToolResult R =
	    RunKelUtils(Command.empty() ? std::vector<std::string>{"--help"} : std::vector<std::string>{Command, "--help"});
	std::set<std::string> Options;
	if (R.Code != 0)
	{
		Error = "kelutils " + Command + " --help exits " + std::to_string(R.Code) + ": " + R.Err;
		return Options;
	}
	// "  -o,--output TEXT ...": the spellings before the first space.
	std::istringstream In(R.Out);
	for (std::string Line; std::getline(In, Line);)
	{
		if (Line.rfind("  -", 0) != 0)
			continue;
		std::istringstream Spellings(Line.substr(2, Line.find(' ', 2) - 2));
		for (std::string Spelling; std::getline(Spellings, Spelling, ',');)
			Options.insert(Spelling);
	}
	return Options;
}
} // namespace

TEST(ReadmeCommands, EveryKelutilsLineUsesRealCommandsAndOptions)
{
	std::map<std::string, std::set<std::string>> Known;
	int Checked = 0;
	for (const std::string& Line : CommandLines())
	{
		std::vector<std::string> W = Words(Line);
		if (W.empty() || (W[0] != "kelutils" && W[0] != "build/default/bin/kelutils"))
			continue;
		SCOPED_TRACE(Line);
		std::string Command;
		size_t First = 1;
		if (W.size() > 1 && W[1][0] != '-')
		{
			Command = W[1];
			First = 2;
		}
		if (Command.front() == '<' || Command == "help")
			continue; // "kelutils <command> --help", "kelutils help <command>"
		if (!Known.count(Command))
		{
			std::string Error;
			Known[Command] = HelpOptions(Command, Error);
			ASSERT_EQ(Error, "");
		}
		for (size_t I = First; I < W.size(); ++I)
		{
			std::string Word = W[I];
			Word.erase(0, Word.find_first_not_of("[("));
			Word = Word.substr(0, Word.find_first_of("=]),|"));
			if (Word.size() < 2 || Word[0] != '-' || (Word[1] >= '0' && Word[1] <= '9'))
				continue;
			EXPECT_TRUE(Known[Command].count(Word)) << "kelutils " << Command << " has no option " << Word;
			++Checked;
		}
	}
	EXPECT_GT(Checked, 20) << "the README's kelutils lines were not found";
}

TEST(ReadmeCommands, MakeTargetsAndScriptsExist)
{
	const std::string Makefile = KelTest::ReadFileBytes(KEL_SOURCE_DIR "/Makefile");
	std::set<std::string> Targets;
	for (const std::string& Line : CommandLines())
	{
		const std::vector<std::string> W = Words(Line);
		for (size_t I = 0; I + 1 < W.size(); ++I)
			if (W[I] == "make" && W[I + 1].find_first_of("<|") == std::string::npos)
				Targets.insert(W[I + 1]);
	}
	EXPECT_TRUE(Targets.count("demo") && Targets.count("figures")) << "the README's make lines were not found";
	for (const std::string& Target : Targets)
		EXPECT_TRUE(Makefile.rfind(Target + ":", 0) == 0 || Makefile.find("\n" + Target + ":") != std::string::npos)
		    << "make " << Target << " is no target of the Makefile";

	// "scripts/<name>.sh" and ".mjs" wherever they are named.
	int Scripts = 0;
	for (size_t At = Readme.find("scripts/"); At != std::string::npos; At = Readme.find("scripts/", At + 1))
	{
		size_t End = At + 8;
		while (End < Readme.size() && (std::isalnum(static_cast<unsigned char>(Readme[End])) || Readme[End] == '-' ||
		                               Readme[End] == '_' || Readme[End] == '.'))
			++End;
		std::string Name = Readme.substr(At, End - At);
		while (!Name.empty() && Name.back() == '.')
			Name.pop_back();
		if (!Name.ends_with(".sh") && !Name.ends_with(".mjs"))
			continue;
		EXPECT_TRUE(std::filesystem::is_regular_file(std::string(KEL_SOURCE_DIR "/") + Name)) << Name;
		++Scripts;
	}
	EXPECT_GT(Scripts, 5);
}

TEST(ReadmeCommands, TheFiguresSitInTheBlocksMakeFiguresWrites)
{
	// Every block make figures fills is there once, and the benchmarks' lines
	// appear nowhere else (they would not be rewritten).
	for (const char* Name : {"machine", "demo", "sha1", "bytearray", "http", "motion-parse", "motion-spellings", "peak",
	                         "no-hitch", "session", "soak"})
	{
		const std::string Open = std::string("<!-- figures:") + Name + " -->";
		EXPECT_EQ(Readme.find(Open), Readme.rfind(Open)) << Open;
		EXPECT_NE(Readme.find(Open), std::string::npos) << Open;
	}
	std::string Outside;
	for (size_t At = 0; At < Readme.size();)
	{
		const size_t Open = Readme.find("<!-- figures:", At);
		Outside += Readme.substr(At, Open == std::string::npos ? std::string::npos : Open - At);
		if (Open == std::string::npos)
			break;
		const std::string Name = Readme.substr(Open + 13, Readme.find(' ', Open + 13) - (Open + 13));
		const size_t Close = Readme.find("<!-- /figures:" + Name + " -->", Open);
		ASSERT_NE(Close, std::string::npos) << "figures:" << Name << " is not closed";
		At = Close;
		At = Readme.find("-->", Close) + 3;
	}
	for (const char* Figure : {"summary ", "peak-memory ", "BM_", "Longest game-thread stall during the steps: "})
		EXPECT_EQ(Outside.find(Figure), std::string::npos) << Figure << " outside the figures' blocks";
}
