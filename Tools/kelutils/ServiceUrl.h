// The check of a --service option (demo, speak): a base URL the HTTP layer
// can start a request on, http:// or https:// and a host. Anything else is a
// fault of the command line (exit code 2, "--service: ..."), found before
// any request is made, rather than a transport failure after three tries.
#pragma once

#include "KelUtilsCommand.h"

#include <string>

inline CLI::Validator ServiceUrl()
{
	return CLI::Validator(
	    [](std::string& Url) -> std::string
	    {
		    for (const char* Scheme : {"http://", "https://"})
		    {
			    const std::string Prefix = Scheme;
			    if (Url.compare(0, Prefix.size(), Prefix) == 0 && Url.size() > Prefix.size() &&
			        Url[Prefix.size()] != '/')
				    return "";
		    }
		    return "not a base URL: give http://host[:port] or https://host[:port]";
	    },
	    "");
}
