-- Cancels the statement running in the server process :pid (same login).
SELECT pg_cancel_backend(CAST(:pid AS integer))
