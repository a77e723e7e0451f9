#pragma once
#include "session/Backend.h"
#include <memory>

namespace recall::session {

// A PostgreSQL server: "SERVER NAME" is postgresql://host[:port]/database
// (or postgres://); "USER NAME" and "PASSWORD" are a PostgreSQL login, which
// the server itself checks. The plant tables live in the real schemas tulmo,
// tulmo_fis, tulmo_pec, tulmo_pcp and tulmo_ven; the server routines of the
// contract come from the plant administration's schema.sql (tools/recall-db).
//
// The application role is a NOLOGIN role (tulmo_user) holding SELECT on the
// plant tables and EXECUTE on the routines; logins are its members with
// NOINHERIT, so they read nothing until the after-connect step runs SET ROLE.
// PostgreSQL has no role passwords: the membership the administrator grants
// stands in for the role password, which is not used on this backend.
std::unique_ptr<Backend> makePostgresBackend();

} // namespace recall::session
