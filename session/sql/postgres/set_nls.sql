-- After-connect step 2: the session's national-language formats.
SELECT tulmo.set_nls_parameters()
