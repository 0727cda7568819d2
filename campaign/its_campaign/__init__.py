"""its-campaign: thousands of ITS captures into one queryable table of messages."""
