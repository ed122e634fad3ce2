// The errors an upload raises: each a plain exception whose message reaches the window or the batch note.
#pragma once

#include "common/Exceptions.h"

//! No validation system or no validated file to upload.
VALDRIX_DECLARE_EXCEPTION(ENoDataCollection, Exception);
//! A folder of the filing could not be found or made.
VALDRIX_DECLARE_EXCEPTION(EFolderDoesNotExist, Exception);
//! The upload stopped; the message says why.
VALDRIX_DECLARE_EXCEPTION(EUploadFailed, Exception);
//! The Header statement failed.
VALDRIX_DECLARE_EXCEPTION(EUploadQueryFailed, Exception);
//! The validated file has no File Header.
VALDRIX_DECLARE_EXCEPTION(EHeaderFailed, Exception);
//! A statement failed for a reason other than an unreachable, locked or full database.
VALDRIX_DECLARE_EXCEPTION(ESubmissionsStatementFailed, EUploadFailed);
