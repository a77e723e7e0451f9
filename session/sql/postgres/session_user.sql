-- The session's login name.
session_user
