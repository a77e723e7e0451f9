-- The connection database user, blanks trimmed.
SELECT trim(session_user())
