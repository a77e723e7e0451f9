-- A lookup column {column} as the text the grid shows: a date kept as text
-- becomes dd/mm/yyyy; any other value stays as it is.
date_display_text({column})
