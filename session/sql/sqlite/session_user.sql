-- The session's login name (a function of the module's own).
session_user()
