// The file family: text and binary files in numbered slots (1 to 31 of each kind, each a
// buffer-backed file handle that reaches the disk when closed), the one current INI object, JSON
// text, HTTP requests, and the builtins on whole files, directories, file names, command-line
// parameters, environment variables, archives and CSV files. Every name a script gives goes through the file areas:
// reads look in the save area and then the bundle area, writes land in the save area, and a
// refused name fails as a missing file would. Main thread only.
#pragma once

// Empties both slot tables, sets the HTTP client up and registers the family in its fixed order:
// text and binary files, INI files, JSON, HTTP, then files, directories, names and parameters.
void Builtins_RegisterFile();
// The JSON (json_encode, json_decode, json_stringify, json_parse) and HTTP (http_get,
// http_get_file, http_post_string, http_request and the two cross-origin names) parts of the
// family, registered by Builtins_RegisterFile in that order.
void Builtins_RegisterJson();
void Builtins_RegisterHttp();
// At shutdown nothing written is lost: binary and text files still open for writing are saved
// and the current INI is flushed; every slot is freed. Also empties the head of the pending
// asynchronous requests (the requests themselves are not freed: workers may still hold them).
void FileFunctions_Shutdown();
