-- A lookup column %1 as the text the grid shows: a date kept as text
-- becomes dd/mm/yyyy; any other value stays as it is.
date_display_text(%1)
