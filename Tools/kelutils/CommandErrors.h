// How kelutils reports errors: every line on stderr starts with
// "kelutils <command>: " ("kelutils: " before a command is known), and
// stdout is flushed first, so that the two streams read in order on a
// terminal. No error line echoes a huge argument whole.
//
// FCommandErrors is an std::ostream for code that reports through a stream
// (the motion views' Run functions): the lines written to it are held, and
// go to stderr, each with the prefix, at Flush or when the stream is
// destroyed (so that they never cut into a progress line); a last line
// without a line break goes too. ShowAs(Text, Shown) replaces Text
// wherever it occurs in a line by Shown (a temporary copy of standard
// input named "-"). Used by one thread at a time.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

// "kelutils <Command>: <Message>" and a line break on stderr; Command may be
// empty. A word of the message (a run without spaces: a path, a URL, an
// argument echoed back) longer than MaxShownWord bytes is shown by its
// head and tail around "...", with its length (ShortenLongWords).
void PrintCommandError(const std::string& Command, const std::string& Message);

inline constexpr size_t MaxShownWord = 240;
std::string ShortenLongWords(const std::string& Text);

class FCommandErrors final : public std::ostream
{
public:
	explicit FCommandErrors(std::string Command);
	~FCommandErrors() override;
	FCommandErrors(const FCommandErrors&) = delete;
	FCommandErrors& operator=(const FCommandErrors&) = delete;

	void ShowAs(std::string Text, std::string Shown);
	void Flush();

private:
	struct FLineBuffer final : public std::streambuf
	{
		std::string Command;
		std::string Line;
		std::vector<std::string> Held;
		std::vector<std::pair<std::string, std::string>> Replacements;

		int_type overflow(int_type C) override;
		std::streamsize xsputn(const char* Text, std::streamsize Count) override;
		void EndLine();
	};
	FLineBuffer Buffer;
};
