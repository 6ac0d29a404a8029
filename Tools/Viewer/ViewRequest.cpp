#include "ViewRequest.h"

#include "AsciiCase.h"
#include "HttpBlanks.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace KelViewer
{
namespace
{

const char* Reason(int Status)
{
	switch (Status)
	{
	case 200:
		return "OK";
	case 206:
		return "Partial Content";
	case 400:
		return "Bad Request";
	case 403:
		return "Forbidden";
	case 404:
		return "Not Found";
	case 405:
		return "Method Not Allowed";
	case 414:
		return "URI Too Long";
	case 416:
		return "Range Not Satisfiable";
	case 431:
		return "Request Header Fields Too Large";
	case 503:
		return "Service Unavailable";
	case 505:
		return "HTTP Version Not Supported";
	default:
		return "Error";
	}
}

void StartHead(FViewAnswer& A, int Status, std::string_view ContentType, size_t Length)
{
	A.Head = "HTTP/1.1 " + std::to_string(Status) + " " + Reason(Status) + "\r\n";
	A.Head += "Content-Type: " + std::string(ContentType) + "\r\n";
	A.Head += "Content-Length: " + std::to_string(Length) + "\r\n";
	A.Head += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";
}

void EndHead(FViewAnswer& A)
{
	if (A.bClose)
		A.Head += "Connection: close\r\n";
	A.Head += "\r\n";
}

FViewAnswer Plain(int Status, std::string_view Text, bool bClose)
{
	FViewAnswer A;
	A.Text = std::string(Text);
	A.Length = A.Text.size();
	A.bClose = bClose;
	StartHead(A, Status, "text/plain", A.Length);
	if (Status == 405)
		A.Head += "Allow: GET, HEAD\r\n";
	EndHead(A);
	return A;
}

// Percent-decoding; false for a malformed escape.
bool Decode(std::string_view In, std::string& Out)
{
	for (size_t I = 0; I < In.size(); ++I)
	{
		if (In[I] != '%')
		{
			Out += In[I];
			continue;
		}
		if (I + 2 >= In.size() || !std::isxdigit(uint8_t(In[I + 1])) || !std::isxdigit(uint8_t(In[I + 2])))
			return false;
		Out += char(std::stoi(std::string(In.substr(I + 1, 2)), nullptr, 16));
		I += 2;
	}
	return true;
}

bool ReadNumber(std::string_view Text, size_t& Out)
{
	if (Text.empty() || Text.size() > 18)
		return false;
	const auto [Ptr, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Out);
	return Error == std::errc() && Ptr == Text.data() + Text.size();
}

// A single "bytes=" range of a body of Size bytes. 0: none or not one
// range (the whole body); 1: satisfiable, in Offset and Length; -1: not.
int ParseRange(std::string_view Value, size_t Size, size_t& Offset, size_t& Length)
{
	Value = KelToolsText::TrimHttpBlanks(Value);
	if (Value.substr(0, 6) != "bytes=")
		return 0;
	const std::string_view Spec = KelToolsText::TrimHttpBlanks(Value.substr(6));
	if (Spec.find(',') != std::string_view::npos)
		return 0;
	const size_t Dash = Spec.find('-');
	if (Dash == std::string_view::npos)
		return 0;
	const std::string_view First = KelToolsText::TrimHttpBlanks(Spec.substr(0, Dash));
	const std::string_view Last = KelToolsText::TrimHttpBlanks(Spec.substr(Dash + 1));
	size_t A = 0, B = 0;
	if (First.empty())
	{
		// The last B bytes.
		if (!ReadNumber(Last, B))
			return 0;
		if (B == 0 || Size == 0)
			return -1;
		Length = std::min(B, Size);
		Offset = Size - Length;
		return 1;
	}
	if (!ReadNumber(First, A) || (!Last.empty() && (!ReadNumber(Last, B) || B < A)))
		return 0;
	if (A >= Size)
		return -1;
	const size_t End = Last.empty() ? Size - 1 : std::min(B, Size - 1);
	Offset = A;
	Length = End - A + 1;
	return 1;
}
} // namespace

EHeadEnd FindHeadEnd(std::string_view Buffer, const FViewLimits& Limits, size_t& HeadBytes)
{
	const size_t LineEnd = Buffer.find("\r\n");
	if ((LineEnd == std::string_view::npos && Buffer.size() > Limits.MaxRequestLine) ||
	    (LineEnd != std::string_view::npos && LineEnd > Limits.MaxRequestLine))
		return EHeadEnd::TooLarge;
	const size_t End = Buffer.substr(0, std::min(Buffer.size(), Limits.MaxHead + 4)).find("\r\n\r\n");
	if (End == std::string_view::npos || End + 4 > Limits.MaxHead)
		return Buffer.size() >= Limits.MaxHead ? EHeadEnd::TooLarge : EHeadEnd::Incomplete;
	HeadBytes = End + 4;
	return EHeadEnd::Complete;
}

FViewAnswer AnswerRefusal(int Status)
{
	return Plain(Status, Status == 503 ? "busy\n" : "request too large\n", true);
}

namespace
{
FViewAnswer Answer(const FViewSite& Site, int Port, std::string_view Head, const FViewLimits& Limits)
{
	// The request line.
	const size_t LineEnd = Head.find("\r\n");
	if (LineEnd == std::string_view::npos)
		return Plain(400, "bad request\n", true);
	if (LineEnd > Limits.MaxRequestLine)
		return AnswerRefusal(414);
	const std::string_view Line = Head.substr(0, LineEnd);
	const size_t Space1 = Line.find(' ');
	const size_t Space2 = Space1 == std::string_view::npos ? Space1 : Line.find(' ', Space1 + 1);
	if (Space2 == std::string_view::npos || Line.find(' ', Space2 + 1) != std::string_view::npos)
		return Plain(400, "bad request\n", true);
	const std::string_view Method = Line.substr(0, Space1);
	const std::string_view Target = Line.substr(Space1 + 1, Space2 - Space1 - 1);
	const std::string_view Version = Line.substr(Space2 + 1);
	if (Version.substr(0, 5) != "HTTP/")
		return Plain(400, "bad request\n", true);
	if (Version != "HTTP/1.1" && Version != "HTTP/1.0")
		return Plain(505, "version not supported\n", true);

	// The header lines.
	std::string_view Host;
	int HostLines = 0;
	std::vector<std::string_view> Ranges;
	bool bClose = Version == "HTTP/1.0";
	bool bBody = false;
	int Lines = 0;
	size_t At = LineEnd + 2;
	while (At < Head.size())
	{
		const size_t End = Head.find("\r\n", At);
		if (End == std::string_view::npos || End == At)
			break;
		const std::string_view Header = Head.substr(At, End - At);
		At = End + 2;
		if (++Lines > Limits.MaxHeaderLines)
			return AnswerRefusal(431);
		const size_t Colon = Header.find(':');
		if (Colon == std::string_view::npos || Colon == 0 || Header.front() == ' ' || Header.front() == '\t' ||
		    Header.substr(0, Colon).find_first_of(" \t") != std::string_view::npos)
			return Plain(400, "bad request\n", true);
		const std::string_view Name = Header.substr(0, Colon);
		const std::string_view Value = KelToolsText::TrimHttpBlanks(Header.substr(Colon + 1));
		if (KelToolsText::EqualsIgnoringAsciiCase(Name, "Host"))
		{
			Host = Value;
			++HostLines;
		}
		else if (KelToolsText::EqualsIgnoringAsciiCase(Name, "Range"))
			Ranges.push_back(Value);
		else if (KelToolsText::EqualsIgnoringAsciiCase(Name, "Connection"))
		{
			if (KelToolsText::EqualsIgnoringAsciiCase(Value, "close"))
				bClose = true;
			else if (KelToolsText::EqualsIgnoringAsciiCase(Value, "keep-alive"))
				bClose = false;
		}
		else if (KelToolsText::EqualsIgnoringAsciiCase(Name, "Content-Length"))
			bBody |= Value != "0";
		else if (KelToolsText::EqualsIgnoringAsciiCase(Name, "Transfer-Encoding"))
			bBody = true;
	}
	// An unread body would be taken for the next request.
	bClose |= bBody;

	if (Method == "POST" || Method == "PUT" || Method == "PATCH" || Method == "DELETE" || Method == "OPTIONS")
		return Plain(405, "method not allowed\n", bClose);
	if (Method != "GET" && Method != "HEAD")
		return Plain(400, "bad request\n", true);
	const std::string Ours = ":" + std::to_string(Port);
	if (HostLines != 1 || !(Host == "127.0.0.1" + Ours || Host == "localhost" + Ours))
		return Plain(403, "forbidden\n", bClose);

	std::string Path;
	const std::string_view RawPath = Target.substr(0, Target.find('?'));
	const FViewResource* Found = nullptr;
	if (!RawPath.empty() && RawPath.front() == '/' && Decode(RawPath, Path))
		Found = Site.Find(Path);
	if (!Found)
		return Plain(404, "not found\n", bClose);

	FViewAnswer A;
	A.Body = &Found->Body;
	A.bClose = bClose;
	const size_t Size = Found->Body.size();
	size_t Offset = 0, Length = Size;
	const int Range = Ranges.size() == 1 ? ParseRange(Ranges.front(), Size, Offset, Length) : 0;
	if (Range < 0)
	{
		FViewAnswer Refused = Plain(416, "range not satisfiable\n", bClose);
		Refused.Head.insert(Refused.Head.size() - 2, "Content-Range: bytes */" + std::to_string(Size) + "\r\n");
		return Refused;
	}
	StartHead(A, Range > 0 ? 206 : 200, Found->ContentType, Length);
	A.Head += "Accept-Ranges: bytes\r\n";
	if (Range > 0)
		A.Head += "Content-Range: bytes " + std::to_string(Offset) + "-" + std::to_string(Offset + Length - 1) + "/" +
		          std::to_string(Size) + "\r\n";
	EndHead(A);
	A.Offset = Offset;
	A.Length = Length;
	return A;
}
} // namespace

FViewAnswer AnswerRequest(const FViewSite& Site, int Port, std::string_view Head, const FViewLimits& Limits)
{
	FViewAnswer A = Answer(Site, Port, Head, Limits);
	// A HEAD answer is the GET answer's head alone.
	if (Head.substr(0, 5) == "HEAD ")
		A.Length = 0;
	return A;
}
} // namespace KelViewer
